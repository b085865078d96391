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

}  // namespace testrun

// The machinery the macros expand to.
#include "testrun/detail/registration.hpp"  // IWYU pragma: export
