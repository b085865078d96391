// A registry fixed when the program is built: describe each case in a constant table, sorted
// by name, and hand the table to run_registered_tests from main.
//
//   void adds_numbers() { TESTRUN_ASSERT_EQ(1 + 1, 2); }
//
//   constexpr testrun::TestDescriptor ADDS_NUMBERS{
//       .name = "adds_numbers", .source_path = "tests/math.cpp",
//       .start_line = 3, .start_col = 6, .end_line = 3, .end_col = 18,
//       .kind = testrun::TestKind::unit, .function = &adds_numbers};
//   constexpr std::array REGISTERED_TESTS{&ADDS_NUMBERS};
//   static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));
//
//   int main() { testrun::run_registered_tests(REGISTERED_TESTS); }
//
// A body may also return an integer exit status, adapted by test_fn<&body>(); that adapter is a
// template instantiated once per row, so large tables build faster with plain bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "testrun/case_descriptor.hpp"  // IWYU pragma: export
#include "testrun/testrun.hpp"

namespace testrun {

// Turns a body's integer exit status into a result: 0 passes, anything else fails with a text
// that names the status.
TestResult status_to_result(int exit_status);

// Adapts a case body that returns nothing or an integer exit status into a TestFunction.
template <auto Body>
constexpr TestFunction test_fn() {
  return []() -> TestResult {
    if constexpr (std::is_void_v<decltype(Body())>) {
      Body();
      return status_to_result(0);
    } else {
      return status_to_result(Body());
    }
  };
}

// True when the names of the table are in ascending byte order with no name twice; the runner
// keeps the table's order, so test programs check their table with a static_assert.
constexpr bool names_sorted_and_unique(std::span<const TestDescriptor* const> table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (!(table[i - 1]->name < table[i]->name)) {
      return false;
    }
  }
  return true;
}

// Reads the process arguments and environment settings, then lists or runs the selected cases
// of the table. Returns when help was shown, the listing completed or every selected case
// passed; otherwise ends the process with status 101.
void run_registered_tests(std::span<const TestDescriptor* const> tests);
// The same with the arguments main received, read as run_all reads them.
void run_registered_tests(std::span<const TestDescriptor* const> tests, int argc,
                          const char* const* argv);

}  // namespace testrun
