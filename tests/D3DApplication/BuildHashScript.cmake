# Runs cmake/BuildHash.cmake and checks that it names the commit git reports;
# outside a git checkout the text must be empty.
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=12 HEAD
  OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  set(expected "")
endif()
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DOUTPUT=${WORK}/BuildHash.rc
  -P ${SOURCE_DIR}/cmake/BuildHash.cmake RESULT_VARIABLE result)
file(READ ${WORK}/BuildHash.rc written)
if(NOT result EQUAL 0 OR NOT written STREQUAL "BUILDHASH RCDATA { \"${expected}\", 0 }\n")
  message(FATAL_ERROR "BuildHash.rc holds: ${written}expected the commit \"${expected}\"")
endif()
