// The main function of a test program that is nothing but registered cases.
#include "testrun/testrun.hpp"

int main(int argc, char** argv) {
  return testrun::run_all(argc, argv);
}
