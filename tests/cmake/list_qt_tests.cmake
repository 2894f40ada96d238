# Writes OUTPUT: one add_test per test function that PROGRAM lists with -functions.
execute_process(COMMAND ${PROGRAM} -functions OUTPUT_VARIABLE listed RESULT_VARIABLE failed
                ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${failed}): ${errors}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} lists no test function")
endif()
set(entries "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  string(APPEND entries "add_test([=[${NAME}.${function}]=] [=[${PROGRAM}]=] [=[${function}]=])\n"
         "set_tests_properties([=[${NAME}.${function}]=] PROPERTIES"
         " ENVIRONMENT [=[${ENVIRONMENT}]=] LABELS [=[${LABELS}]=] TIMEOUT ${TIMEOUT})\n")
endforeach()
file(WRITE ${OUTPUT} "${entries}")
