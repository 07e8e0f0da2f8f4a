# The data target's copy of the default "Cfg\configQV.scr": a file the setup tool saved stays,
# a missing one gets the default.
function(copy_and_expect expected why)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/default.scr -DTARGET=${WORK}/Data/Cfg/configQV.scr
                  -P ${SCRIPT} RESULT_VARIABLE code)
  file(READ ${WORK}/Data/Cfg/configQV.scr got)
  if(NOT code EQUAL 0 OR NOT got STREQUAL expected)
    message(FATAL_ERROR "${why}: '${got}' (exit ${code})")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/default.scr "default")
file(WRITE ${WORK}/Data/Cfg/configQV.scr "saved")
copy_and_expect("saved" "a saved choice was replaced")
file(REMOVE_RECURSE ${WORK}/Data)
copy_and_expect("default" "no default where nothing was saved")
