# meresszim_add_chm(<target> PROJECT <file.hhp> OUTPUT <file.chm> SOURCES <files...>)
# Compiles a help project with chmcmd into OUTPUT whenever a source changes. chmcmd reports
# missing files only as warnings and exits with 0 even on failure, so RunChmcmd.cmake treats
# any warning or error line, and a missing result, as a failed build.
find_program(MERESSZIM_CHMCMD chmcmd REQUIRED)
set(MERESSZIM_RUN_CHMCMD ${CMAKE_CURRENT_LIST_DIR}/RunChmcmd.cmake)

function(meresszim_add_chm target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PROJECT;OUTPUT" "SOURCES")
  get_filename_component(project_dir ${ARG_PROJECT} DIRECTORY)
  set(sources)
  foreach(source ${ARG_SOURCES})
    list(APPEND sources ${project_dir}/${source})
  endforeach()
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND}
      -DCHMCMD=${MERESSZIM_CHMCMD}
      -DPROJECT=${ARG_PROJECT}
      -DOUTPUT=${ARG_OUTPUT}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${target}.work
      -P ${MERESSZIM_RUN_CHMCMD}
    DEPENDS ${ARG_PROJECT} ${sources} ${MERESSZIM_RUN_CHMCMD}
    COMMENT "Compiling help file ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
