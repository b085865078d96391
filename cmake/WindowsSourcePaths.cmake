# Source positions (a test's source path, the file of a failure report) are relative to the
# workspace root. A Windows build records them with backslashes; this cross build sees forward
# slashes in __FILE__, so every source inside the workspace gets its own map from its absolute
# path to its relative path with backslashes. The compiler uses the last map that matches, and
# a source's own options come after the directory-wide root map.

# Gives each compiled source of the targets of `directory` and of its subdirectories its map.
function(windows_source_path_maps directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      # $<TARGET_OBJECTS:...> and the like name objects compiled by another target.
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_source_dir}" NORMALIZE
        OUTPUT_VARIABLE absolute)
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${absolute}" NORMALIZE inside_workspace)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${absolute}" NORMALIZE generated)
      if(NOT inside_workspace OR generated)
        continue()
      endif()
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${CMAKE_SOURCE_DIR}"
        OUTPUT_VARIABLE relative)
      string(REPLACE "/" "\\" windows_relative "${relative}")
      set(map "-fmacro-prefix-map=${absolute}=${windows_relative}")
      get_property(options SOURCE "${absolute}" DIRECTORY "${directory}"
        PROPERTY COMPILE_OPTIONS)
      if(NOT map IN_LIST options)
        set_property(SOURCE "${absolute}" DIRECTORY "${directory}"
          APPEND PROPERTY COMPILE_OPTIONS "${map}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    windows_source_path_maps("${subdirectory}")
  endforeach()
endfunction()
