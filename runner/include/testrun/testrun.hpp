// The runner's entry for test programs. Register each case with a macro, anywhere in the
// program's sources, and let testrun_main (or run_all) run them:
//
//   TESTRUN_CASE(adds_numbers) { TESTRUN_ASSERT_EQ(1 + 1, 2); }
//   TESTRUN_CASE(needs_the_network, testrun::ignore("no network in CI")) { ... }
//   TESTRUN_CASE(rejects_negative_sizes, testrun::should_panic("negative")) { ... }
//   TESTRUN_CASE(loads_the_catalogue, testrun::TestKind::integration) { ... }
//   TESTRUN_BENCH(sums_a_range) { bencher.iter([] { ... }); }   // needs testrun/bencher.hpp
//
//   int main(int argc, char** argv) { return testrun::run_all(argc, argv); }
//
// Or fix the registry when the program is built: describe each case in a constant table,
// sorted by name, and hand the table to run_registered_tests from main.
//
//   void adds_numbers() { TESTRUN_ASSERT_EQ(1 + 1, 2); }
//
//   constexpr testrun::TestDescriptor ADDS_NUMBERS{
//       .name = "adds_numbers", .source_path = "tests/math.cpp",
//       .start_line = 3, .start_col = 6, .end_line = 3, .end_col = 18,
//       .kind = testrun::TestKind::unit, .function = testrun::test_fn<&adds_numbers>()};
//   constexpr std::array REGISTERED_TESTS{&ADDS_NUMBERS};
//   static_assert(testrun::names_sorted_and_unique(REGISTERED_TESTS));
//
//   int main() { testrun::run_registered_tests(REGISTERED_TESTS); }
//
// A registration macro records the position of the case's name as the compiler sees it. Under
// g++ that is exact wherever the macro stands; clang 14 reports the end of the macro, so there
// the position is exact when the macro is written on one line as clang-format writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "testrun/check.hpp"

namespace testrun {

// Chooses which pair of time thresholds applies when execution times are reported or enforced.
enum class TestKind { unit, integration, doc, unknown };

enum class ShouldPanicMode { no, yes, yes_with_message };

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

class Bencher;

using TestFunction = TestResult (*)();
using BenchFunction = void (*)(Bencher&);
// The body of a macro-registered case: it passes when it returns.
using CaseBody = void (*)();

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
  bool compile_fail = false;
  bool no_run = false;
  TestKind kind = TestKind::unknown;
  std::variant<TestFunction, BenchFunction, CaseBody> function = TestFunction{nullptr};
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
// The same with the arguments main received. On Windows the wide command line stays the source
// of the arguments when argv is the process's own (argv holds them in the ANSI code page, which
// can lose characters); an argument vector of another length is taken as given, in UTF-8.
void run_registered_tests(std::span<const TestDescriptor* const> tests, int argc,
                          const char* const* argv);

// Runs the cases registered with TESTRUN_CASE and TESTRUN_BENCH, sorted by name; two cases of
// the same name end the program with an error before any case runs. Returns 0 when help was
// shown, the listing completed or every selected case passed; otherwise ends the process with
// status 101. Without arguments, the process arguments are read from the platform.
int run_all();
int run_all(int argc, const char* const* argv);

// Attributes of a macro-registered case, given after its name.
struct Ignore {
  std::optional<std::string_view> reason = std::nullopt;
  // The case is skipped unless ignored cases are asked for, and reports this reason.
  constexpr Ignore operator()(std::string_view why) const { return Ignore{why}; }
};
inline constexpr Ignore ignore{};

struct ExpectPanic {
  ShouldPanic mode = {ShouldPanicMode::yes};
  // The case passes only when it fails with a message that contains this text.
  constexpr ExpectPanic operator()(std::string_view expected) const {
    return ExpectPanic{{ShouldPanicMode::yes_with_message, expected}};
  }
};
inline constexpr ExpectPanic should_panic{};

namespace detail {

constexpr void apply_attribute(TestDescriptor& test, Ignore attribute) {
  test.ignore = true;
  test.ignore_message = attribute.reason;
}
constexpr void apply_attribute(TestDescriptor& test, ExpectPanic attribute) {
  test.should_panic = attribute.mode;
}
constexpr void apply_attribute(TestDescriptor& test, TestKind kind) {
  test.kind = kind;
}

// The length of a macro argument as written, from its stringified form, in which every quote
// and backslash of a literal is escaped by one more backslash.
constexpr std::size_t written_length(std::string_view stringified) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < stringified.size(); ++i) {
    if (stringified[i] == '\\') {
      ++i;
    }
    ++length;
  }
  return length;
}

// The column of a case's name in `MACRO(name, attributes)`, from the position the compiler
// gives the macro: g++ names its first character, clang its closing parenthesis.
constexpr std::uint32_t name_column(SourcePosition macro, std::string_view macro_open,
                                    std::string_view name, std::string_view attributes) {
#if defined(__clang__)
  (void)macro_open;
  const std::size_t rest = attributes.empty() ? 0 : written_length(attributes) + 2;
  return static_cast<std::uint32_t>(macro.column - rest - name.size());
#else
  (void)name;
  (void)attributes;
  return static_cast<std::uint32_t>(macro.column + macro_open.size());
#endif
}

template <typename Function, typename... Attributes>
constexpr TestDescriptor describe_case(std::string_view name, SourcePosition macro,
                                       std::uint32_t column, Function function,
                                       Attributes... attributes) {
  TestDescriptor test{.name = name,
                      .source_path = macro.file,
                      .start_line = macro.line,
                      .start_col = column,
                      .end_line = macro.line,
                      .end_col = static_cast<std::uint32_t>(column + name.size()),
                      .kind = TestKind::unit,
                      .function = function};
  (apply_attribute(test, attributes), ...);
  return test;
}

// Links a registered case into the program's list when the program starts; the list is sorted
// and checked once, before the run.
class Registration {
 public:
  explicit Registration(const TestDescriptor& test) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  const TestDescriptor* test;
  const Registration* next;
};

// The cases registered so far, most recent first.
const Registration* registered_cases() noexcept;

}  // namespace detail

}  // namespace testrun

#define TESTRUN_DETAIL_REGISTER(macro_open, name, function, ...)                                  \
  static constexpr ::testrun::TestDescriptor name##_testrun_case =                                \
      ::testrun::detail::describe_case(                                                           \
          #name, ::testrun::SourcePosition::current(),                                            \
          ::testrun::detail::name_column(::testrun::SourcePosition::current(), macro_open, #name, \
                                         #__VA_ARGS__),                                           \
          function __VA_OPT__(, ) __VA_ARGS__);                                                   \
  static const ::testrun::detail::Registration name##_testrun_registration {                      \
    name##_testrun_case                                                                           \
  }

// Defines and registers a test case; the braces that follow are its body. Attributes may follow
// the name: testrun::ignore or testrun::ignore("reason"), testrun::should_panic or
// testrun::should_panic("expected text"), and a testrun::TestKind (unit when none is given).
#define TESTRUN_CASE(name, ...)                                                            \
  static void name();                                                                      \
  TESTRUN_DETAIL_REGISTER("TESTRUN_CASE(", name, ::testrun::CaseBody{&name}, __VA_ARGS__); \
  static void name()

// Defines and registers a benchmark; its body receives `::testrun::Bencher& bencher` (include
// testrun/bencher.hpp to call it).
#define TESTRUN_BENCH(name, ...)                                                                 \
  static void name(::testrun::Bencher&);                                                         \
  TESTRUN_DETAIL_REGISTER("TESTRUN_BENCH(", name, ::testrun::BenchFunction{&name}, __VA_ARGS__); \
  static void name([[maybe_unused]] ::testrun::Bencher& bencher)
