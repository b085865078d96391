// A program built with AddressSanitizer against a runner built without it, as a program built
// with -fsanitize=address links an installed runner. One case reads past a heap block, one
// does so on a thread it starts; the others pass.
#include <cstdlib>
#include <thread>

#include "testrun/testrun.hpp"

namespace {

// Volatile, so that the compiler keeps the read past the block.
int read_past_a_block() {
  volatile int* const block = static_cast<int*>(std::malloc(4 * sizeof(int)));
  const int past = block[4];
  std::free(const_cast<int*>(block));
  return past;
}

}  // namespace

TESTRUN_CASE(a_passes) {
  TESTRUN_ASSERT_EQ(6 * 7, 42);
}

TESTRUN_CASE(overflows_the_heap) {
  TESTRUN_ASSERT_EQ(read_past_a_block(), 0);
}

TESTRUN_CASE(overflows_on_its_thread) {
  int past = 0;
  std::thread reader([&past] { past = read_past_a_block(); });
  reader.join();
  TESTRUN_ASSERT_EQ(past, 0);
}

TESTRUN_CASE(z_passes) {
  TESTRUN_ASSERT_EQ(2 + 2, 4);
}
