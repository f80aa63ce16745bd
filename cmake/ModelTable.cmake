# meresszim_add_model_table(TARGET TABLE FILE [SERIES_MODE]): a library holding the model table
# of FILE, checked and encoded at build time by model-table-compiler, and defining
# ModelConfiguration(). SERIES_MODE builds the variant with key 999 = "1". An executable links
# exactly one such library. The table as compiled in (with a variant table's secret) is written
# to the file that the target's property MODEL_TABLE_AS_BUILT names, for the check that none of
# it can be read from the installed files.
function(meresszim_add_model_table target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SERIES_MODE" "TABLE" "")
  get_filename_component(table "${ARG_TABLE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(flags)
  if(ARG_SERIES_MODE)
    set(flags --series-mode)
  endif()
  # A sanitizer build runs the tool with the sanitizers too; leaks at its exit are no build error.
  meresszim_host_tool(compiler model-table-compiler)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      ${compiler} ${table} ${source} ${flags}
    BYPRODUCTS ${source}.txt
    DEPENDS ${compiler_DEPENDS} ${table}
    COMMENT "Checking and encoding the model table ${table}"
    VERBATIM)
  add_library(${target} STATIC ${source})
  target_link_libraries(${target} PUBLIC app_config)
  set_target_properties(${target} PROPERTIES MODEL_TABLE_AS_BUILT ${source}.txt)
endfunction()
