// A whole test program in one file, built without CMake against the installed runner:
//   c++ -std=c++20 one_file_program.cpp $(pkg-config --cflags --libs testrun)
#include "testrun/testrun.hpp"

TESTRUN_CASE(links_through_pkg_config) {
  TESTRUN_ASSERT_EQ(6 * 7, 42);
}
