// The main of the doctest program of generated cases, in a file of its own so that the cases'
// file stays cheap to compile.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
