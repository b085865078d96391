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
// A program may instead fix its registry when it is built, in a constant table: see
// testrun/table.hpp.
//
// A registration macro records the position of the case's name as the compiler sees it. Under
// g++ that is exact wherever the macro stands; clang 14 reports the end of the macro, so there
// the position is exact when the macro is written on one line as clang-format writes it.
//
// Every test file includes this header, so it stays small: it includes no string or container
// header, and a registration is a constant record of plain values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "testrun/check.hpp"

namespace testrun {

// Chooses which pair of time thresholds applies when execution times are reported or enforced.
enum class TestKind { unit, integration, doc, unknown };

enum class ShouldPanicMode { no, yes, yes_with_message };

class Bencher;

using BenchFunction = void (*)(Bencher&);
// The body of a macro-registered case: it passes when it returns.
using CaseBody = void (*)();

// Runs the cases registered with TESTRUN_CASE and TESTRUN_BENCH, sorted by name; two cases of
// the same name end the program with an error before any case runs. Returns 0 when help was
// shown, the listing completed or every selected case passed; otherwise ends the process with
// status 101. Without arguments, the process arguments are read from the platform. On Windows
// the wide command line stays the source of the arguments when argv is the process's own (argv
// holds them in the ANSI code page, which can lose characters); an argument vector of another
// length is taken as given, in UTF-8.
int run_all();
int run_all(int argc, const char* const* argv);

// Attributes of a macro-registered case, given after its name.
struct Ignore {
  const char* reason = nullptr;
  // The case is skipped unless ignored cases are asked for, and reports this reason.
  constexpr Ignore operator()(const char* why) const { return Ignore{why}; }
};
inline constexpr Ignore ignore{};

struct ExpectPanic {
  ShouldPanicMode mode = ShouldPanicMode::yes;
  const char* expected = nullptr;
  // The case passes only when it fails with a message that contains this text.
  constexpr ExpectPanic operator()(const char* text) const {
    return ExpectPanic{ShouldPanicMode::yes_with_message, text};
  }
};
inline constexpr ExpectPanic should_panic{};

namespace detail {

// What the attributes of a macro-registered case say.
struct CaseAttributes {
  bool ignore = false;
  const char* ignore_reason = nullptr;  // absent when null
  ShouldPanicMode should_panic = ShouldPanicMode::no;
  const char* expected_panic = nullptr;
  TestKind kind = TestKind::unit;
};

constexpr void apply_attribute(CaseAttributes& attributes, Ignore attribute) {
  attributes.ignore = true;
  attributes.ignore_reason = attribute.reason;
}
constexpr void apply_attribute(CaseAttributes& attributes, ExpectPanic attribute) {
  attributes.should_panic = attribute.mode;
  attributes.expected_panic = attribute.expected;
}
constexpr void apply_attribute(CaseAttributes& attributes, TestKind kind) {
  attributes.kind = kind;
}

template <typename... Attributes>
constexpr CaseAttributes case_attributes(Attributes... given) {
  CaseAttributes attributes;
  (apply_attribute(attributes, given), ...);
  return attributes;
}

// A macro-registered case, as the build records it. The runner turns it into a TestDescriptor.
struct CaseRecord {
  const char* name;
  std::uint32_t name_length;
  const char* file;  // relative to the workspace root, as the build records it
  std::uint32_t line;
  std::uint32_t column;  // where the name starts, 1-based
  CaseBody body;         // exactly one of body and bench is set
  BenchFunction bench;
  CaseAttributes attributes;
};

// The length of a macro argument as written, from its stringified form, in which every quote
// and backslash of a literal is escaped by one more backslash.
constexpr std::size_t written_length(const char* stringified) {
  std::size_t length = 0;
  for (std::size_t i = 0; stringified[i] != '\0'; ++i) {
    if (stringified[i] == '\\') {
      ++i;
    }
    ++length;
  }
  return length;
}

// The column of a case's name in `MACRO(name, attributes)`, from the position the compiler
// gives the macro: g++ names its first character, clang its closing parenthesis.
constexpr std::uint32_t name_column(std::uint32_t macro_column, std::size_t macro_open_length,
                                    std::size_t name_length, const char* attributes) {
#if defined(__clang__)
  (void)macro_open_length;
  const std::size_t rest = attributes[0] == '\0' ? 0 : written_length(attributes) + 2;
  return static_cast<std::uint32_t>(macro_column - rest - name_length);
#else
  (void)name_length;
  (void)attributes;
  return static_cast<std::uint32_t>(macro_column + macro_open_length);
#endif
}

// The record of `MACRO(name, attributes)` at the position the compiler gives the macro.
constexpr CaseRecord record_case(const char* name, std::size_t name_length, SourcePosition macro,
                                 std::size_t macro_open_length, const char* attributes_text,
                                 CaseBody body, BenchFunction bench, CaseAttributes attributes) {
  return CaseRecord{name,
                    static_cast<std::uint32_t>(name_length),
                    macro.file,
                    macro.line,
                    name_column(macro.column, macro_open_length, name_length, attributes_text),
                    body,
                    bench,
                    attributes};
}

// Links a registered case into the program's list when the program starts; the list is sorted
// and checked once, before the run.
class Registration {
 public:
  explicit Registration(const CaseRecord& record) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  const CaseRecord* record;
  const Registration* next;
};

// The cases registered so far, most recent first.
const Registration* registered_cases() noexcept;

}  // namespace detail

}  // namespace testrun

#define TESTRUN_DETAIL_REGISTER(macro_open, name, body, bench, ...)                               \
  static constexpr ::testrun::detail::CaseRecord name##_testrun_case =                            \
      ::testrun::detail::record_case(                                                             \
          #name, sizeof(#name) - 1, ::testrun::SourcePosition::current(), sizeof(macro_open) - 1, \
          #__VA_ARGS__, body, bench, ::testrun::detail::case_attributes(__VA_ARGS__));            \
  static const ::testrun::detail::Registration name##_testrun_registration {                      \
    name##_testrun_case                                                                           \
  }

// Defines and registers a test case; the braces that follow are its body. Attributes may follow
// the name: testrun::ignore or testrun::ignore("reason"), testrun::should_panic or
// testrun::should_panic("expected text"), and a testrun::TestKind (unit when none is given).
#define TESTRUN_CASE(name, ...)                                                              \
  static void name();                                                                        \
  TESTRUN_DETAIL_REGISTER("TESTRUN_CASE(", name, &name, nullptr __VA_OPT__(, ) __VA_ARGS__); \
  static void name()

// Defines and registers a benchmark; its body receives `::testrun::Bencher& bencher` (include
// testrun/bencher.hpp to call it).
#define TESTRUN_BENCH(name, ...)                                                              \
  static void name(::testrun::Bencher&);                                                      \
  TESTRUN_DETAIL_REGISTER("TESTRUN_BENCH(", name, nullptr, &name __VA_OPT__(, ) __VA_ARGS__); \
  static void name([[maybe_unused]] ::testrun::Bencher& bencher)
