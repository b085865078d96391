// The runner's entry for test programs. Register each case with a macro, anywhere in the
// program's sources, and let testrun_main (or run_all) run them:
//
//   TESTRUN_CASE(adds_numbers) { TESTRUN_ASSERT_EQ(1 + 1, 2); }
//   TESTRUN_CASE_NAMED("reads a card with no note") { ... }    // named by a text
//   TESTRUN_CASE(queries_the_store, testrun::tags("[db][slow]")) { ... }   // TESTRUN_TAGS selects
//   TESTRUN_CASE(needs_the_network, testrun::ignore("no network in CI")) { ... }
//   TESTRUN_CASE(rejects_negative_sizes, testrun::should_panic("negative")) { ... }
//   TESTRUN_CASE(loads_the_catalogue, testrun::TestKind::integration) { ... }
//   TESTRUN_CASE(talks_to_the_queue, testrun::retries(2)) { ... }   // runs again after a failure
//   TESTRUN_BENCH(sums_a_range) { bencher.iter([] { ... }); }   // needs testrun/bencher.hpp
//   TESTRUN_FIXTURE_CASE(Shelf, restocks) { ... }      // Shelf's members in scope
//   TESTRUN_CASE_EACH(parses, QUANTITIES) { ... row ... }     // one case per element
//   TESTRUN_CASE_TYPES(sums, int, long long) { ... T ... }   // one case per type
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

#include "testrun/case_kind.hpp"  // IWYU pragma: export
#include "testrun/check.hpp"

// Defines and registers a test case; the braces that follow are its body. Attributes may follow
// the name: testrun::ignore or testrun::ignore("reason"), testrun::should_panic or
// testrun::should_panic("expected text"), testrun::timeout(seconds), testrun::retries(n),
// testrun::tags("[tag]..."), and a testrun::TestKind (unit when none is given).
// The case is named by its path: the named namespaces it stands in, joined with "::", then its
// name (anonymous namespaces and namespaces named `detail` are left out). The function behind it
// has a name of its own, so the case may be named like a function in scope.
#define TESTRUN_CASE(name, ...)                                                               \
  static void name##_testrun_body();                                                          \
  TESTRUN_DETAIL_REGISTER(name, "TESTRUN_CASE(", "", name, #__VA_ARGS__, "", nullptr,         \
                          &name##_testrun_body, nullptr, nullptr __VA_OPT__(, ) __VA_ARGS__); \
  static void name##_testrun_body()

// Defines and registers a case named by a text rather than an identifier: any UTF-8 without
// control characters, written as one string literal or several joined. The case is named by the
// text alone, whatever namespace the macro stands in; attributes as for TESTRUN_CASE.
#define TESTRUN_CASE_NAMED(text, ...)                                                \
  TESTRUN_DETAIL_NAMED_CASE(TESTRUN_DETAIL_UNIQUE(testrun_named_case_), text, #text, \
                            #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)

// Defines and registers a benchmark; its body receives `::testrun::Bencher& bencher` (include
// testrun/bencher.hpp to call it).
#define TESTRUN_BENCH(name, ...)                                                                \
  static void name##_testrun_body(::testrun::Bencher&);                                         \
  TESTRUN_DETAIL_REGISTER(name, "TESTRUN_BENCH(", "", name, #__VA_ARGS__, "", nullptr, nullptr, \
                          &name##_testrun_body, nullptr __VA_OPT__(, ) __VA_ARGS__);            \
  static void name##_testrun_body([[maybe_unused]] ::testrun::Bencher& bencher)

// A case whose body runs as a member of a class derived from Fixture, so it uses the fixture's
// public and protected members by name. Constructing the fixture is its set-up and destroying
// it its tear-down, each once per case on the case's thread; tear-down runs after a failed
// body too. Named Fixture::name under the namespace path; attributes as for TESTRUN_CASE.
#define TESTRUN_FIXTURE_CASE(Fixture, name, ...)                                     \
  TESTRUN_DETAIL_FIXTURE_CASE(TESTRUN_DETAIL_UNIQUE(testrun_fixture_case_), Fixture, \
                              name __VA_OPT__(, ) __VA_ARGS__)

// One case per element of rows, an array or a range whose elements are known when the program
// starts (a named variable, or an expression in parentheses). The body sees the element as
// `row`. Each case is named name::label: the element's `label` member when it has one (written
// as a text, or in its debug form), else its index. Attributes as for TESTRUN_CASE.
#define TESTRUN_CASE_EACH(name, rows, ...)                                                         \
  static void name##_testrun_body(::testrun::detail::RowOf<decltype((rows))> row);                 \
  static constexpr ::testrun::detail::CaseFamily name##_testrun_family{                            \
      [] { return ::testrun::detail::row_count(rows); },                                           \
      [](::testrun::detail::DebugOut& testrun_out, ::std::size_t testrun_index) {                  \
        return ::testrun::detail::write_row_label(testrun_out,                                     \
                                                  ::testrun::detail::row_at(rows, testrun_index)); \
      },                                                                                           \
      [](::std::size_t testrun_index) {                                                            \
        name##_testrun_body(::testrun::detail::row_at(rows, testrun_index));                       \
      },                                                                                           \
      nullptr};                                                                                    \
  TESTRUN_DETAIL_REGISTER(name, "TESTRUN_CASE_EACH(", "", name, #rows, #__VA_ARGS__, nullptr,      \
                          nullptr, nullptr, &name##_testrun_family __VA_OPT__(, ) __VA_ARGS__);    \
  static void name##_testrun_body([[maybe_unused]] ::testrun::detail::RowOf<decltype((rows))> row)

// One case per type of the list; the body sees the type as `T`. Each case is named name::
// followed by the type as written in the list.
#define TESTRUN_CASE_TYPES(name, ...)                                                       \
  namespace {                                                                               \
  struct name##_testrun_types {                                                             \
    template <typename T>                                                                   \
    static void body();                                                                     \
  };                                                                                        \
  }                                                                                         \
  static_assert(::testrun::detail::written_item_count(#__VA_ARGS__) ==                      \
                    ::testrun::detail::type_count<__VA_ARGS__>,                             \
                "write each type whose text holds a comma outside <>, (), [] or {} in "     \
                "parentheses, or give it a name with `using`");                             \
  static constexpr ::testrun::detail::CaseFamily name##_testrun_family =                    \
      ::testrun::detail::type_family<name##_testrun_types, __VA_ARGS__>(#__VA_ARGS__);      \
  TESTRUN_DETAIL_REGISTER(name, "TESTRUN_CASE_TYPES(", "", name, #__VA_ARGS__, "", nullptr, \
                          nullptr, nullptr, &name##_testrun_family);                        \
  template <typename T>                                                                     \
  void name##_testrun_types::body()

namespace testrun {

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

struct Timeout {
  double seconds = 0;
};
// The case fails when it has not finished within this many seconds (decimals allowed; 0 for no
// limit); it wins over the TESTRUN_TIMEOUT setting.
constexpr Timeout timeout(double seconds) {
  return Timeout{seconds};
}

struct Retries {
  std::uint32_t count = 0;
};
// A case that fails runs again, on the same thread, up to `count` more times; one that then
// passes is reported passed and flaky. Wins over the TESTRUN_RETRIES setting; retries(0) turns
// retries off for the case. A count below 0 or above 4294967295 does not compile.
constexpr Retries retries(long long count) {
  if (count < 0 || count > 4294967295LL) {
    throw "testrun::retries takes a count from 0 to 4294967295";
  }
  return Retries{static_cast<std::uint32_t>(count)};
}

struct Tags {
  const char* text = nullptr;
};
// The case's tags, each in square brackets ("[db][slow]"), by which the TESTRUN_TAGS setting
// selects cases. The tag [.] hides the case as testrun::ignore does; [.slow] is [.][slow]. Tags
// that no case can hold (an empty one, one with a comma or a control character) end the program
// with an error before any case runs.
constexpr Tags tags(const char* text) {
  return Tags{text};
}

namespace detail {
[[noreturn]] void skip_case(const char* reason, std::size_t length);
}  // namespace detail

// Ends the running case as ignored at run time, with the reason, which every report shows as
// it shows the reason of an ignored case; the summary counts it as ignored. A failed
// expectation before it still fails the case. Call it from set-up or the body, not tear-down.
template <detail::text_like Reason>
[[noreturn]] void skip(const Reason& reason) {
  const detail::TextSpan text = detail::text_span(reason);
  detail::skip_case(text.data, text.length);
}

}  // namespace testrun

// The machinery the macros expand to.
#include "testrun/detail/registration.hpp"  // IWYU pragma: export
