# cmake -DSOURCE=file -DTARGET=file -P CopyIfMissing.cmake: copies SOURCE to TARGET unless
# TARGET exists, so a file the programs write in the data folder outlives rebuilds.
if(NOT EXISTS ${TARGET})
  get_filename_component(dir ${TARGET} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SOURCE} ${TARGET})
endif()
