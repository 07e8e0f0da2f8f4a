# Copies the fixture folder into a fresh work folder (scriptrun writes its linker file
# there), runs scriptrun and checks its exit code and that the expected lines appear in
# its output in the given order.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK}/data)
if(LINKER)
  if(NOT EXISTS ${LINKER})
    message(FATAL_ERROR "the build wrote no ${LINKER}")
  endif()
  file(COPY ${LINKER} DESTINATION ${WORK}/data/Scripts)
endif()
execute_process(COMMAND ${SCRIPTRUN} ${WORK}/data ${PROJECT} ${FUNCTION}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL CODE)
  message(FATAL_ERROR "scriptrun exited ${code}, expected ${CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
set(rest "${out}")
foreach(line IN LISTS EXPECT)
  string(FIND "${rest}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing or out of order: '${line}'\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  string(LENGTH "${line}" n)
  math(EXPR at "${at} + ${n}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()
