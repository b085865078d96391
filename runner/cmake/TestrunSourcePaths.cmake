# testrun_relative_source_paths(<target> [ROOT <dir>])
#
# Makes the source paths that the runner shows for the cases and checks of <target> (listings,
# failure reports "panicked at FILE:LINE:COLUMN") relative to <dir>: by default the top-level
# source folder of the build, a relative <dir> being taken from the current source folder.
# The runner takes these paths from the compiler (__FILE__, std::source_location), which
# records the absolute paths CMake hands it; g++ and clang rewrite them through a macro path
# map, added here to the target's own compile options. A Windows build shows the paths of the
# target's sources with backslashes, as a native build would. Other compilers have no such map
# and keep their paths.
function(testrun_relative_source_paths target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "testrun_relative_source_paths: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "testrun_relative_source_paths: no target named ${target}")
  endif()
  if(NOT arg_ROOT)
    set(arg_ROOT "${CMAKE_SOURCE_DIR}")
  endif()
  cmake_path(ABSOLUTE_PATH arg_ROOT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
    OUTPUT_VARIABLE root)
  string(REGEX REPLACE "(.)/+$" "\\1" root "${root}")
  # testrun_discover_tests makes the paths absolute again for the tests' DEF_SOURCE_LINE.
  set_property(TARGET "${target}" PROPERTY TESTRUN_SOURCE_ROOT "${root}")

  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
     OR CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    return()
  endif()
  target_compile_options("${target}" PRIVATE "-fmacro-prefix-map=${root}/=")
  if(WIN32)
    # Sources may still be added to the target after this call: map them once the folder that
    # called it is read to its end.
    cmake_language(EVAL CODE "
      cmake_language(DEFER CALL _testrun_windows_source_paths [==[${target}]==] [==[${root}]==])")
  endif()
endfunction()

# A map of its own for each source of the target inside the root, from its absolute path to its
# relative path with backslashes. The compiler uses the last map that matches, so these come
# after the root map.
function(_testrun_windows_source_paths target root)
  get_target_property(sources "${target}" SOURCES)
  get_target_property(source_dir "${target}" SOURCE_DIR)
  foreach(source IN LISTS sources)
    # $<TARGET_OBJECTS:...> and the like name what another target compiles.
    if(source MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE
      OUTPUT_VARIABLE absolute)
    cmake_path(IS_PREFIX root "${absolute}" NORMALIZE inside_root)
    if(NOT inside_root)
      continue()
    endif()
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${root}" OUTPUT_VARIABLE relative)
    string(REPLACE "/" "\\" relative "${relative}")
    target_compile_options("${target}" PRIVATE "-fmacro-prefix-map=${absolute}=${relative}")
  endforeach()
endfunction()
