# cmake -DCHMCMD=... -DPROJECT=x.hhp -DOUTPUT=x.chm -DWORK_DIR=... -P RunChmcmd.cmake
# chmcmd writes the compiled file into its working directory; the sources are found beside
# the project file.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CHMCMD} ${PROJECT}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR output MATCHES "(Warning|Error|Can't|Cannot|not found)")
  message(FATAL_ERROR "chmcmd failed on ${PROJECT} (status ${status}):\n${output}")
endif()
file(GLOB compiled ${WORK_DIR}/*.chm)
list(LENGTH compiled count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "chmcmd left ${count} help files for ${PROJECT}:\n${output}")
endif()
file(COPY_FILE ${compiled} ${OUTPUT})
file(REMOVE_RECURSE ${WORK_DIR})
