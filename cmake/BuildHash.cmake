# Writes the resource "BUILDHASH": the commit the program is built from, or
# an empty text outside a git checkout. Run at every build; the file changes
# only with the commit, so the resources are compiled again only then.
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT=<file.rc> -P BuildHash.cmake
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=12 HEAD
  OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  set(hash "")
endif()
# The text ends in a zero, as the reader expects.
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "BUILDHASH RCDATA { \"${hash}\", 0 }\n" @ONLY)
