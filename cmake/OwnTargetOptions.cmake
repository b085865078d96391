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

# Links target with the C and C++ runtimes inside it when DASHBOARD_STATIC_PROGRAMS is on, as the
# Windows build always is: loading and relocating the shared runtimes takes a dynamically linked
# test program of a few cases longer than running them. Sanitizer builds leave it off, since
# their runtimes must be shared.
function(link_runtimes_statically target)
  if(DASHBOARD_STATIC_PROGRAMS AND NOT WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
