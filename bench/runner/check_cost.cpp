// What a passing check costs at run time: the same thousand equality checks as assertions and
// as expectations, measured by the runner's own benchmarks (run with --bench). A passing
// expectation makes the test an assertion makes and nothing more.
#include "testrun/bencher.hpp"
#include "testrun/testrun.hpp"

namespace {

// Read at every check, so that the compiler cannot decide the checks when it builds them.
volatile int offset = 0;

constexpr int CHECKS = 1000;

}  // namespace

TESTRUN_BENCH(thousand_passing_assertions) {
  bencher.iter([] {
    for (int i = 0; i < CHECKS; ++i) {
      TESTRUN_ASSERT_EQ(offset + i, i);
    }
  });
}

TESTRUN_BENCH(thousand_passing_expectations) {
  bencher.iter([] {
    for (int i = 0; i < CHECKS; ++i) {
      TESTRUN_EXPECT_EQ(offset + i, i);
    }
  });
}
