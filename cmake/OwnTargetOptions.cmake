# Compile options that belong to this project's own targets (warnings, warnings as errors, the
# source path map) go on those targets only, never on a folder: a project that adds this
# repository builds the runner with its own flags.

# Puts the options first on every target that compiles something, in `directory` and its
# subdirectories, as folder-wide options would stand.
function(own_target_compile_options directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_compile_options(${target} BEFORE PRIVATE ${ARGN})
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    own_target_compile_options("${subdirectory}" ${ARGN})
  endforeach()
endfunction()
