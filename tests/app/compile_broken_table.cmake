# Runs the model-table compiler on a broken table: it must fail, say EXPECTED (a regular
# expression) on its error output, and leave no source behind.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${COMPILER} ${TABLE} ${OUTPUT} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "The broken table ${TABLE} was accepted")
endif()
if(NOT errors MATCHES "${EXPECTED}")
  message(FATAL_ERROR "Expected \"${EXPECTED}\", got:\n${errors}")
endif()
if(EXISTS ${OUTPUT})
  message(FATAL_ERROR "A source was written for the broken table: ${OUTPUT}")
endif()
message(STATUS "Rejected as expected:\n${errors}")
