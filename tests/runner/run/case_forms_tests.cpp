// The forms of a case beyond a plain body: how a registered case is named (its namespaces, the
// label of its row or type), the order of a fixture case's steps and what each step's failure
// gives, and how a case that went on after a failed check or skipped itself is judged.
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/judgement.hpp"
#include "reports/failure_report.hpp"
#include "row_check.hpp"
#include "run/case_names.hpp"
#include "run/case_runner.hpp"
#include "testrun/table.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::BodyEnd;
using testrun::TestOutcome;

// What a run of a case left, reduced to what the tests compare: the steps the fixture printed
// and the line of each failure report, in the order they were written.
struct Ran {
  // Tells how the body ended and nothing about tear-down: a fixture that fails only in its
  // destructor still has `completed` here.
  BodyEnd end;
  std::string text;
  std::vector<std::string> output;
  std::vector<std::string> failed_checks;  // "{line}: {message}"
};

// Drops all captured text but the three step words and the head line of a report, of which only
// the line number stays: a line with `panicked at ` and `x.cpp:292:5` becomes `report at 292`.
// Steps and reports thus share one list, which shows their order.
std::vector<std::string> steps_and_reports(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    // A last line without a line break leaves `end` at npos. Adding one to that would wrap to 0
    // and start over without end, so the start moves to the end of the text instead.
    start = end == std::string::npos ? output.size() : end + 1;
    const std::size_t at = line.find(".cpp:");
    if (line.find("panicked at ") != std::string::npos && at != std::string::npos) {
      // 5 is the length of `.cpp:`, so the digits start at `at + 5` and run up to the colon before
      // the column.
      lines.push_back("report at " + line.substr(at + 5, line.find(':', at + 5) - at - 5));
    } else if (line == "set up" || line == "body" || line == "tear down") {
      lines.push_back(line);
    }
  }
  return lines;
}

// Runs the fixture case whose class is Case on this thread, with its output captured, as the
// runner runs a case; the thread's name in reports is put back afterwards.
template <typename Case>
Ran run_fixture_case() {
  const std::string thread_label = testrun::current_thread_label();
  const testrun::TestDescriptor test{.name = "fixture_case",
                                     .source_path = "tests/runner/run/case_forms_tests.cpp",
                                     .start_line = 1,
                                     .start_col = 1,
                                     .function = &testrun::detail::run_fixture<Case>};
  // Capture has to be on, since the steps are read back from the captured output.
  testrun::CaseRun run = testrun::run_case(
      test,
      testrun::CaseSettings{.capture = true, .name_system_thread = false, .measure_time = false});
  testrun::set_current_thread_label(thread_label);
  // A failure's text is its report's; a skip's reason is the judgement's message.
  const testrun::Judgement& judged = run.judgement;
  Ran ran{run.body_end,
          judged.failure.has_value() ? judged.failure->message : judged.message,
          steps_and_reports(run.captured_output.joined()),
          {}};
  // These are kept apart from the text, in the order in which the judgement lists them.
  for (const testrun::FailedCheck& check : judged.failed_checks) {
    ran.failed_checks.push_back(std::to_string(check.position.line) + ": " + check.message);
  }
  return ran;
}

// The lines of the checks below, as the reports name them: each is counted from its constant.
struct Steps {
  // The steps go to std::cout like the output of a real case, so they land in the same captured
  // text as the reports.
  Steps() { std::cout << "set up\n"; }
  ~Steps() { std::cout << "tear down\n"; }
};

struct Passes : Steps {
  void testrun_body() { std::cout << "body\n"; }
};

// The constant counts down to the line of the check, here two lines on. A line added or taken out
// between the two makes the expected report wrong, and the same holds for the other line
// constants.
constexpr std::uint32_t BODY_LINE = __LINE__ + 2;
struct BodyFails : Steps {
  // The comma expression prints the step while the check works out its operand and then gives 1.
  // The step therefore comes before the report, and a check that evaluated its operand twice would
  // show `body` twice.
  void testrun_body() { TESTRUN_ASSERT_EQ((std::cout << "body\n", 1), 2); }
};

constexpr std::uint32_t SET_UP_LINE = __LINE__ + 2;
// A constructor left by a failure has made no object, so the destructor does not run. The prints
// are written out here instead of coming from Steps, because a finished Steps base would still be
// destroyed and would print `tear down`.
struct SetUpFails {
  SetUpFails() { TESTRUN_ASSERT((std::cout << "set up\n", false)); }
  ~SetUpFails() { std::cout << "tear down\n"; }
};
// The body sits in a derived class, which is never entered when the base cannot be constructed.
struct SetUpFailsCase : SetUpFails {
  void testrun_body() { std::cout << "body\n"; }
};

// An exception from outside the checks: it gives a message but no line.
struct SetUpThrows {
  SetUpThrows() { throw std::runtime_error("no shelf"); }
};
struct SetUpThrowsCase : SetUpThrows {
  void testrun_body() {}
};

constexpr std::uint32_t TEAR_DOWN_LINE = __LINE__ + 4;
struct TearDownFails {
  TearDownFails() { std::cout << "set up\n"; }
  ~TearDownFails() {
    // The operand prints the first `tear down`, then the failure is reported, then the next line
    // prints the second. The rows expect the report between the two, which shows that the
    // destructor ran to its end.
    TESTRUN_ASSERT_EQ((std::cout << "tear down\n", 3), 4);
    std::cout << "tear down\n";  // a destructor cannot be left early: it goes on
  }
};
struct TearDownFailsAfterPassing : TearDownFails {
  void testrun_body() { std::cout << "body\n"; }
};
// Names the line of the expectation; the assertion right below it is this value plus one.
constexpr std::uint32_t EXPECTATION_LINE = __LINE__ + 3;
struct TearDownFailsAfterFailing : TearDownFails {
  void testrun_body() {
    // An expectation lets the body go on after it fails, so the assertion below is reached too and
    // the case collects both failures before tear-down adds a third.
    TESTRUN_EXPECT((std::cout << "body\n", false));
    TESTRUN_ASSERT_EQ(1, 2);
  }
};

struct TearDownThrows {
  // Destructors are noexcept unless they say otherwise, and an exception leaving one of those ends
  // the whole process. With `noexcept(false)` it can reach the runner.
  ~TearDownThrows() noexcept(false) { throw std::runtime_error("disk full"); }
};
// The implicit destructor of this class takes over `noexcept(false)` from its base; one declared
// here without it would stop the exception and terminate.
struct TearDownThrowsCase : TearDownThrows {
  void testrun_body() {}
};

// A skip leaves the constructor just as a failure does, so neither the body nor the destructor
// runs and `set up` is the only step.
struct SkipsInSetUp {
  SkipsInSetUp() {
    std::cout << "set up\n";
    testrun::skip("no shelf here");
  }
  ~SkipsInSetUp() { std::cout << "tear down\n"; }
};
struct SkipsInSetUpCase : SkipsInSetUp {
  void testrun_body() { std::cout << "body\n"; }
};

// Here the fixture is complete before the skip, so it is torn down. The reason is a temporary
// string that is gone once the body is left, so the later comparison with `no network` needs the
// runner to have kept its own copy.
struct SkipsInBody : Steps {
  void testrun_body() { testrun::skip(std::string("no ") + "network"); }
};

}  // namespace

TESTRUN_CASE(fixture_steps_run_in_order_and_tear_down_after_a_failure) {
  struct Row {
    std::string_view label;
    Ran ran;
    // The end follows the body or set-up alone. Where only tear-down fails, the rows expect
    // `completed`, and the failure shows in the output instead.
    BodyEnd end;
    std::vector<std::string> output;
  };
  using Lines = std::vector<std::string>;
  // The fixtures run while this table is built, so they have all finished before the first row is
  // compared.
  const std::vector<Row> rows{
      {"passes", run_fixture_case<Passes>(), BodyEnd::completed,
       Lines{"set up", "body", "tear down"}},
      {"body fails: reported before tear-down", run_fixture_case<BodyFails>(), BodyEnd::failed,
       Lines{"set up", "body", "report at " + std::to_string(BODY_LINE), "tear down"}},
      {"set-up fails: no body, no tear-down", run_fixture_case<SetUpFailsCase>(), BodyEnd::failed,
       Lines{"set up", "report at " + std::to_string(SET_UP_LINE)}},
      {"set-up throws", run_fixture_case<SetUpThrowsCase>(), BodyEnd::failed, Lines{"report at 1"}},
      {"tear-down fails after a passing body", run_fixture_case<TearDownFailsAfterPassing>(),
       BodyEnd::completed,
       Lines{"set up", "body", "tear down", "report at " + std::to_string(TEAR_DOWN_LINE),
             "tear down"}},
      {"tear-down fails after a failed body", run_fixture_case<TearDownFailsAfterFailing>(),
       BodyEnd::failed,
       Lines{"set up", "body", "report at " + std::to_string(EXPECTATION_LINE),
             "report at " + std::to_string(EXPECTATION_LINE + 1), "tear down",
             "report at " + std::to_string(TEAR_DOWN_LINE), "tear down"}},
      {"tear-down throws", run_fixture_case<TearDownThrowsCase>(), BodyEnd::completed,
       Lines{"report at 1"}},
      {"skip in set-up: no body, no tear-down", run_fixture_case<SkipsInSetUpCase>(),
       BodyEnd::skipped, Lines{"set up"}},
      {"skip in the body: torn down", run_fixture_case<SkipsInBody>(), BodyEnd::skipped,
       Lines{"set up", "tear down"}},
  };
  for (const Row& row : rows) {
    check_row(std::string(row.label) + ": output", row.ran.output, row.output);
    check_row(std::string(row.label) + ": end", row.ran.end == row.end, true);
  }
}

TESTRUN_CASE(fixture_steps_give_their_messages_and_failed_checks_in_order) {
  const Ran set_up_throws = run_fixture_case<SetUpThrowsCase>();
  check_row("set-up throws: message", set_up_throws.text, "no shelf");
  check_row("set-up throws: no failed checks", set_up_throws.failed_checks,
            std::vector<std::string>{});
  const Ran body_fails = run_fixture_case<BodyFails>();
  // The one assertion that ended the body is the failure itself, so listing it as well would give
  // it twice.
  check_row("a failed body alone lists no checks", body_fails.failed_checks,
            std::vector<std::string>{});
  // The common start of a failed equality; the rows add the two values, as in `1\n right: 2`.
  const std::string equal_failed = "assertion `left == right` failed\n  left: ";
  const Ran both_fail = run_fixture_case<TearDownFailsAfterFailing>();
  // With more than one failure all of them are listed in the order they happened: the expectation,
  // the assertion that ended the body, then the check in the destructor. The assertion is in the
  // list this time, unlike above.
  check_row("tear-down after a failed body", both_fail.failed_checks,
            std::vector<std::string>{
                std::to_string(EXPECTATION_LINE) +
                    ": assertion failed: (std::cout << \"body\\n\", false)",
                std::to_string(EXPECTATION_LINE + 1) + ": " + equal_failed + "1\n right: 2",
                std::to_string(TEAR_DOWN_LINE) + ": " + equal_failed + "3\n right: 4"});
  check_row("tear-down throws", run_fixture_case<TearDownThrowsCase>().failed_checks,
            std::vector<std::string>{"1: the fixture's tear-down threw `std::runtime_error` with "
                                     "what() \"disk full\""});
  check_row("skip reason", run_fixture_case<SkipsInBody>().text, "no network");
}

TESTRUN_CASE(a_failed_expectation_or_a_skip_decides_the_outcome) {
  const testrun::TestDescriptor plain{.name = "a_case", .source_path = "a.cpp"};
  testrun::TestDescriptor should_panic = plain;
  // The same case but for this mode, so a difference between the rows comes from it alone.
  should_panic.should_panic = {testrun::ShouldPanicMode::yes};
  const std::vector<testrun::FailedCheck> one_check{{{"a.cpp", 3, 5}, "assertion failed: x"}};
  struct Row {
    std::string_view label;
    testrun::TestDescriptor test;
    testrun::BodyOutcome body;
    TestOutcome outcome;
    std::string message;
  };
  // A failed expectation outweighs what would otherwise decide: the panic that a should-panic case
  // asks for, and a skip, whose reason `offline` is then dropped from the message. Without a
  // failed expectation, a skip stays a skip even where a panic was asked for.
  const std::vector<Row> rows{
      {"expectation failed, body completed",
       plain,
       {BodyEnd::completed, "", one_check},
       TestOutcome::Failed,
       ""},
      {"expectation failed, should panic and panicked",
       should_panic,
       {BodyEnd::failed, "boom", one_check},
       TestOutcome::Failed,
       ""},
      {"expectation failed, then skipped",
       plain,
       {BodyEnd::skipped, "offline", one_check},
       TestOutcome::Failed,
       ""},
      {"skipped", plain, {BodyEnd::skipped, "offline", {}}, TestOutcome::Skipped, "offline"},
      {"skipped, should panic",
       should_panic,
       {BodyEnd::skipped, "offline", {}},
       TestOutcome::Skipped,
       "offline"},
  };
  for (const Row& row : rows) {
    // No time and no time options are given, so a time limit cannot change these outcomes.
    const testrun::Judgement judgement =
        testrun::judge_outcome(row.test, row.body, std::nullopt, std::nullopt);
    check_row(std::string(row.label) + ": outcome", judgement.outcome == row.outcome, true);
    check_row(std::string(row.label) + ": message", judgement.message, row.message);
    // The check has to arrive in the judgement, not just turn the outcome to failed.
    check_row(std::string(row.label) + ": failed checks", judgement.failed_checks.size(),
              row.body.failed_checks.empty() ? 0U : 1U);
  }
}

TESTRUN_CASE(namespace_paths_leave_out_anonymous_and_detail_namespaces) {
  struct Row {
    std::string_view lambda_name;
    std::string_view path;
  };
  // GCC writes a lambda as `<lambda()>` and an unnamed namespace as `{anonymous}`; clang writes
  // `(anonymous class)::operator()` and `(anonymous namespace)`. Both spellings of a place must
  // give one path. `detail` is left out only as a whole name, so `detail::details` gives
  // `details`. The colons in `(lambda at tests/x.cpp:3:1)` do not separate namespaces, and an
  // unknown form gives an empty path.
  const std::vector<Row> rows{
      {"<lambda()>", ""},
      {"auto (anonymous class)::operator()() const", ""},
      {"cart::<lambda()>", "cart"},
      {"auto cart::(anonymous class)::operator()() const", "cart"},
      {"cart::pricing::rules::<lambda()>", "cart::pricing::rules"},
      {"auto cart::pricing::rules::(anonymous class)::operator()() const", "cart::pricing::rules"},
      {"cart::{anonymous}::detail::v1::<lambda()>", "cart::v1"},
      {"auto cart::(anonymous namespace)::detail::v1::(anonymous class)::operator()() const",
       "cart::v1"},
      {"{anonymous}::<lambda()>", ""},
      {"detail::details::<lambda()>", "details"},
      {"auto cart::(lambda at tests/x.cpp:3:1)::operator()() const", "cart"},
      {"a name of no compiler", ""},
  };
  for (const Row& row : rows) {
    check_row(row.lambda_name, testrun::namespace_path(row.lambda_name), row.path);
  }
}

// The mangled name of a pointer to the class a macro declares where it stands, which keeps every
// inline namespace that clang leaves out of a lambda's name; nothing for a name of another form,
// whose lambda name is taken instead.
TESTRUN_CASE(namespace_paths_of_places_keep_inline_namespaces) {
  struct Row {
    std::string_view mangled;
    // An empty path is an answer, for a class outside all named namespaces, and differs from
    // nullopt, which says that the name could not be read.
    std::optional<std::string> path;
  };
  // `P` is a pointer, `N` to `E` a nested name, and each part has its length in front. In
  // `PN5outer2v12v25placeE` the length 2 takes `v1`, the next 2 takes `v2` and 5 takes `place`, so
  // digits within a name must not be read as a length. Refused are a standard-library prefix, a
  // tag after the name, a missing `P` or `E`, a length beyond the end of the text, and one too
  // large for a 64-bit number.
  const std::vector<Row> rows{
      {"P5place", ""},
      {"PN4cart5placeE", "cart"},
      {"PN5outer2v12v25placeE", "outer::v1::v2"},
      {"PN5outer12_GLOBAL__N_16hidden6detail5placeE", "outer::hidden"},
      {"PN12_GLOBAL__N_15placeE", ""},
      {"PN6detail7details5placeE", "details"},
      {"PN3abc10abcdefghij5placeE", "abc::abcdefghij"},
      {"PNSt5placeE", std::nullopt},
      {"PN7__cxx115placeB5cxx11E", std::nullopt},
      {"PN4cart5place", std::nullopt},
      {"PN4cart9placeE", std::nullopt},
      {"PN4cartE", std::nullopt},
      {"N4cart5placeE", std::nullopt},
      {"P", std::nullopt},
      {"PN99999999999999999999999cartE", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    check_row(row.mangled, testrun::place_namespace_path(row.mangled), row.path);
  }
}

// A macro argument as the preprocessor writes it, as the macros take the columns of their
// arguments from it.
#define WRITTEN(...) #__VA_ARGS__

// Under clang the column of a case's name is counted back from the end of its macro over the
// arguments as written, escapes in their literals included.
TESTRUN_CASE(arguments_are_as_long_as_written) {
  struct Row {
    std::string_view label;
    std::size_t length;
    // A raw literal holds the argument as it stands in the source, so its size is the expected
    // length: 10 for `adds_lines`, and 14 for `"reads a card"` with its quotes.
    std::string_view source;
  };
  // An escape such as `\n` counts as the two characters it takes in the source. The comma between
  // the attributes is part of the variadic argument, and the preprocessor writes the blanks after
  // it as one space, which is what the row has.
  const std::vector<Row> rows{
      {"a name", testrun::detail::written_length(WRITTEN(adds_lines)), "adds_lines"},
      {"a text", testrun::detail::written_length(WRITTEN("reads a card")), R"("reads a card")"},
      {"a text with escapes", testrun::detail::written_length(WRITTEN("two\nlines \"q\" \\")),
       R"("two\nlines \"q\" \\")"},
      {"an attribute with a quote",
       testrun::detail::written_length(WRITTEN(testrun::ignore("a\"b"), testrun::retries(1))),
       R"(testrun::ignore("a\"b"), testrun::retries(1))"},
  };
  for (const Row& row : rows) {
    check_row(row.label, row.length, row.source.size());
  }
}

TESTRUN_CASE(types_are_labelled_as_written) {
  struct Row {
    std::string_view types;
    std::size_t index;
    std::string_view label;
  };
  // Only a comma outside brackets and quotes separates two types. The `>` in `(1 > 2)` and the one
  // in `'>'` must not close the template list, or the comma after it would be judged at the wrong
  // depth. Blanks after a separating comma do not belong to the label, and the index counts from
  // 0.
  const std::vector<Row> rows{
      {"int", 0, "int"},
      {"int, long long", 1, "long long"},
      {"std::pair<int, long>, std::string", 0, "std::pair<int, long>"},
      {"std::pair<int, long>, std::string", 1, "std::string"},
      {"Fixed<(1 > 2)>, std::array<int, 3>", 1, "std::array<int, 3>"},
      {"Tagged<\"a,b\">, char", 1, "char"},
      {"Tagged<'>'>, char", 1, "char"},
      {"void (*)(int, int), int[2]", 1, "int[2]"},
  };
  for (const Row& row : rows) {
    check_row(std::string(row.types) + " at " + std::to_string(row.index),
              testrun::written_type(row.types, row.index), row.label);
    // The count takes a bare pointer without a length, so the text has to end in a zero byte; the
    // views here are made from literals, which do. The check sets only a lower limit: the index
    // asked for must be within the count.
    check_row(std::string(row.types) + ": count",
              testrun::detail::written_item_count(row.types.data()) > row.index, true);
  }
}

TESTRUN_CASE(row_labels_that_no_name_can_hold_are_refused) {
  struct Row {
    std::string_view label;
    // Nullopt means the label is accepted.
    std::optional<std::string> problem;
  };
  // Punctuation, quotes and `::` are allowed, as are characters beyond ASCII in valid UTF-8. The
  // refused bytes are a character cut short, an overlong form (`\xc0\xaf`) and an encoded
  // surrogate (`\xed\xa0\x80`). The message quotes the label with escapes, so it can be printed
  // even though the label cannot.
  const std::vector<Row> rows{
      {"empty cart", std::nullopt},
      {"a::b [x] \"y\" ;$", std::nullopt},
      {"Zo\xc3\xab", std::nullopt},
      {"", "its label is empty"},
      {"two\nlines", "its label \"two\\nlines\" holds a control character"},
      {"tab\there", "its label \"tab\\there\" holds a control character"},
      {"\x7f", "its label \"\\u{7f}\" holds a control character"},
      {"caf\xe9", "its label \"caf\\xe9\" is not UTF-8"},
      {"\xc3", "its label \"\\xc3\" is not UTF-8"},
      {"over\xc0\xaflong \"q\"", "its label \"over\\xc0\\xaflong \\\"q\\\"\" is not UTF-8"},
      {"\xed\xa0\x80 surrogate", "its label \"\\xed\\xa0\\x80 surrogate\" is not UTF-8"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::label_problem(row.label), row.problem);
  }
}
