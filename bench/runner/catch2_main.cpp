// The main of the Catch2 program of generated cases, in a file of its own so that the cases'
// file stays cheap to compile.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
