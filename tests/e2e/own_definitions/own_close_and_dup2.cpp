// A program that defines close and dup2 itself, as a test that mocks them does: it links with
// the runner, its cases reach its own definitions, and the runner still captures, reports and
// watches what it replaces besides (here _exit).
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "testrun/testrun.hpp"

namespace {

std::atomic<int> closes{0};
std::atomic<int> duplicates{0};

}  // namespace

extern "C" int close(int descriptor) {
  closes.fetch_add(1);
  return static_cast<int>(syscall(SYS_close, descriptor));
}

extern "C" int dup2(int from, int to) noexcept {
  duplicates.fetch_add(1);
  return static_cast<int>(syscall(SYS_dup2, from, to));
}

TESTRUN_CASE(its_close_runs) {
  int ends[2] = {-1, -1};
  TESTRUN_ASSERT_EQ(pipe(ends), 0);
  const int before = closes.load();
  TESTRUN_ASSERT_EQ(close(ends[0]), 0);
  TESTRUN_ASSERT_EQ(close(ends[1]), 0);
  TESTRUN_ASSERT_EQ(closes.load() - before, 2);
}

TESTRUN_CASE(its_dup2_runs) {
  int ends[2] = {-1, -1};
  TESTRUN_ASSERT_EQ(pipe(ends), 0);
  const int before = duplicates.load();
  TESTRUN_ASSERT_EQ(dup2(ends[0], ends[1]), ends[1]);
  TESTRUN_ASSERT_EQ(duplicates.load() - before, 1);
  TESTRUN_ASSERT_EQ(close(ends[0]), 0);
  TESTRUN_ASSERT_EQ(close(ends[1]), 0);
}

TESTRUN_CASE(prints_through_the_capture) {
  std::printf("printed with C's stdio\n");
  std::fflush(stdout);
}

TESTRUN_CASE(ends_with_underscore_exit) {
  _exit(3);
}
