# Tools that run during the build (the model-table compiler, the sample-design maker and statool,
# the help-picture renderer). A native build runs its own; a cross build (Windows on Debian) runs
# those of a native build whose bin folders MERESSZIM_HOST_TOOLS_DIR names.
#
# meresszim_host_tool(VAR TARGET): VAR is what a custom command runs for TARGET, and
# VAR_DEPENDS what it depends on. In a native build the target meresszim-host-tools builds every
# tool so named: what a cross build needs from its native one.
if(CMAKE_CROSSCOMPILING)
  set(MERESSZIM_HOST_TOOLS_DIR "" CACHE PATH
    "A native build folder whose tools run during this cross build")
  if(NOT IS_DIRECTORY "${MERESSZIM_HOST_TOOLS_DIR}")
    message(FATAL_ERROR "A cross build needs MERESSZIM_HOST_TOOLS_DIR, a native build folder")
  endif()
else()
  add_custom_target(meresszim-host-tools)
endif()

function(meresszim_host_tool var target)
  if(CMAKE_CROSSCOMPILING)
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${MERESSZIM_HOST_TOOLS_DIR}/*/${target}")
    if(NOT found)
      message(FATAL_ERROR "${target} not found in the native build ${MERESSZIM_HOST_TOOLS_DIR}")
    endif()
    list(GET found 0 tool)
    set(${var} ${tool} PARENT_SCOPE)
    set(${var}_DEPENDS ${tool} PARENT_SCOPE)
  else()
    add_dependencies(meresszim-host-tools ${target})
    set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    set(${var}_DEPENDS ${target} PARENT_SCOPE)
  endif()
endfunction()
