# Install rules of the runner: headers, the two libraries, the CMake package `testrun` (targets
# testrun::testrun and testrun::main, a version file and the functions for test programs) and
# a pkg-config file for builds without CMake.
include(CMakePackageConfigHelpers)

set(TESTRUN_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/testrun")

install(TARGETS testrun testrun_main EXPORT testrunTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/testrun"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT testrunTargets NAMESPACE testrun:: DESTINATION "${TESTRUN_PACKAGE_DIR}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/testrunConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/testrunConfig.cmake" INSTALL_DESTINATION "${TESTRUN_PACKAGE_DIR}")
# A consumer that asks for 1.x accepts any 1.y from 1.x on.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/testrunConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/testrunConfig.cmake"
    "${PROJECT_BINARY_DIR}/testrunConfigVersion.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/TestrunSourcePaths.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/TestrunDiscoverTests.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/TestrunAddTests.cmake"
  DESTINATION "${TESTRUN_PACKAGE_DIR}")

# The pkg-config file finds the prefix from its own place, so that it stays right under
# `cmake --install --prefix` and when the installed tree is moved; absolute install folders
# are written as they are.
set(TESTRUN_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TESTRUN_PKGCONFIG_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TESTRUN_PKGCONFIG_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(TESTRUN_PKGCONFIG_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH to_prefix "/prefix/${TESTRUN_PKGCONFIG_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(TESTRUN_PKGCONFIG_PREFIX "\${pcfiledir}/${to_prefix}")
  set(TESTRUN_PKGCONFIG_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(TESTRUN_PKGCONFIG_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The libraries are static: a program that links them needs what they link.
set(TESTRUN_PKGCONFIG_SYSTEM_LIBS "${CMAKE_THREAD_LIBS_INIT}")
if(WIN32)
  string(APPEND TESTRUN_PKGCONFIG_SYSTEM_LIBS " -lshell32 -lole32")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(call IN LISTS TESTRUN_REPLACED_CALLS ITEMS __pthread_create)
    string(APPEND TESTRUN_PKGCONFIG_SYSTEM_LIBS " -Wl,-u,${call}")
  endforeach()
endif()
if(CMAKE_DL_LIBS)
  string(APPEND TESTRUN_PKGCONFIG_SYSTEM_LIBS " -l${CMAKE_DL_LIBS}")
endif()
string(STRIP "${TESTRUN_PKGCONFIG_SYSTEM_LIBS}" TESTRUN_PKGCONFIG_SYSTEM_LIBS)
configure_file("${CMAKE_CURRENT_LIST_DIR}/testrun.pc.in" "${PROJECT_BINARY_DIR}/testrun.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/testrun.pc" DESTINATION "${TESTRUN_PKGCONFIG_DIR}")
