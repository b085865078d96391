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

#include "testrun/testrun.hpp"

namespace testrun {

// Whether a case passes only when its body stops with a failure.
struct ShouldPanic {
  ShouldPanicMode mode = ShouldPanicMode::no;
  // With yes_with_message: the text the failure message must contain.
  std::string_view expected = {};
};

// What a case body reports back to the runner: no failure text means it passed.
struct TestResult {
  std::optional<std::string> failure;
};

using TestFunction = TestResult (*)();

// The body of one of the cases a macro registers per row or per type: one function for all of
// them, told which case it runs by its index.
struct IndexedBody {
  void (*body)(std::size_t index) = nullptr;
  std::size_t index = 0;

  // Null when it has no function, as the other bodies of a descriptor are.
  friend constexpr bool operator==(const IndexedBody& indexed, std::nullptr_t) {
    return indexed.body == nullptr;
  }
};

// One registered case. Every value is a constant of the build; the runner only reads it.
struct TestDescriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message = std::nullopt;
  std::string_view source_path;  // relative to the workspace root, as the build records it
  std::uint32_t start_line = 0;  // where the case's function name stands, 1-based
  std::uint32_t start_col = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_col = 0;  // just past the last character of the function name
  ShouldPanic should_panic = {};
  // How often the case runs again after a failure; absent: as the TESTRUN_RETRIES setting says.
  std::optional<std::uint32_t> retries = std::nullopt;
  bool compile_fail = false;
  bool no_run = false;
  TestKind kind = TestKind::unknown;
  std::variant<TestFunction, BenchFunction, CaseBody, IndexedBody> function = TestFunction{nullptr};
  // The case's own time limit: NO_TIME_LIMIT_GIVEN leaves it to the run's (TESTRUN_TIMEOUT); 0
  // is no limit.
  std::int64_t time_limit_microseconds = NO_TIME_LIMIT_GIVEN;
};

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
