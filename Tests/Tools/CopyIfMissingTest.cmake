# The data target's copy of the default "Cfg\configQV.scr": a file the setup tool saved stays,
# a missing one gets the default.
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/default.scr "default")
file(WRITE ${WORK}/Data/Cfg/configQV.scr "saved")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/default.scr -DTARGET=${WORK}/Data/Cfg/configQV.scr
                -P ${SCRIPT} RESULT_VARIABLE code)
file(READ ${WORK}/Data/Cfg/configQV.scr kept)
if(NOT code EQUAL 0 OR NOT kept STREQUAL "saved")
  message(FATAL_ERROR "a saved choice was replaced: '${kept}' (exit ${code})")
endif()
file(REMOVE_RECURSE ${WORK}/Data)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/default.scr -DTARGET=${WORK}/Data/Cfg/configQV.scr
                -P ${SCRIPT} RESULT_VARIABLE code)
file(READ ${WORK}/Data/Cfg/configQV.scr made)
if(NOT code EQUAL 0 OR NOT made STREQUAL "default")
  message(FATAL_ERROR "no default where nothing was saved: '${made}' (exit ${code})")
endif()
