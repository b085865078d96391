// Declares a unit test of the project's own suite together with its descriptor:
//
//   UNIT_TEST(collapses_inner_runs) { TESTRUN_ASSERT_EQ(collapse_whitespace("a  b"), "a b"); }
//   constexpr std::array REGISTERED_TESTS{&collapses_inner_runs_case, ...};  // sorted by name
//   static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));
//   int main() { testrun::run_registered_tests(REGISTERED_TESTS); }
//
// The recorded position is the test's name, which stands at column 11 when the macro starts a
// line (as clang-format leaves it).
#pragma once

#include <array>

#include "testrun/testrun.hpp"

#define UNIT_TEST(case_name)                                              \
  void case_name();                                                       \
  constexpr ::testrun::TestDescriptor case_name##_case{                   \
      .name = #case_name,                                                 \
      .source_path = __FILE__,                                            \
      .start_line = __LINE__,                                             \
      .start_col = 11,                                                    \
      .end_line = __LINE__,                                               \
      .end_col = static_cast<std::uint32_t>(11 + sizeof(#case_name) - 1), \
      .kind = ::testrun::TestKind::unit,                                  \
      .function = ::testrun::test_fn<&case_name>()};                      \
  void case_name()
