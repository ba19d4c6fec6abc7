# A library only one command needs is loaded by that command, not by every
# start of PROGRAM: none matching the regular expression LIBRARY in what the
# loader resolves for it.
execute_process(COMMAND ldd ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE libraries
  ERROR_VARIABLE libraries)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed:\n${libraries}")
endif()
string(REGEX MATCHALL "${LIBRARY}[^ \t\n]*" found "${libraries}")
if(found)
  message(FATAL_ERROR "${PROGRAM} loads ${found} at every start")
endif()
