// The texts of a run that a crash or an exit from a case ends: the error line, the message each
// running case fails with, and the lines a handler writes in pieces.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/case_result.hpp"
#include "model/time_rules.hpp"
#include "recovery/ending_texts.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::EndingKind;

constexpr EndingKind CRASH = EndingKind::crash;
constexpr EndingKind EXIT = EndingKind::exit;
constexpr EndingKind INTERRUPT = EndingKind::interrupt;
constexpr EndingKind TIMEOUT = EndingKind::timeout;
// Descriptions go into the texts unchanged, so the expected strings below repeat them letter for
// letter and have to change with them.
constexpr std::string_view SEGV = "segmentation fault (SIGSEGV)";
constexpr std::string_view STATUS_3 = "exit status 3";

}  // namespace

TESTRUN_CASE(ending_error_line_names_the_culprit_or_the_running_cases) {
  struct Row {
    std::string_view label;
    EndingKind kind;
    std::string_view description;
    // Empty when no case can be blamed. A known culprit is named alone: in the first row both a
    // and b are running, yet the line speaks of a only.
    std::optional<std::string_view> culprit;
    // Named in the order given when there is no culprit. One name takes "was", two take "were"
    // with a comma between them, and an empty list gives "no test was running" for a crash but
    // drops the clause for an exit or an interrupt.
    std::vector<std::string_view> running;
    // The error line brings its own line break; the case messages of the next test have none.
    std::string_view expected;
  };
  const std::vector<Row> rows{
      {"crash of a known case",
       CRASH,
       SEGV,
       "a",
       {"a", "b"},
       "error: test `a` crashed: segmentation fault (SIGSEGV)\n"},
      {"crash while one ran",
       CRASH,
       SEGV,
       std::nullopt,
       {"a"},
       "error: the process crashed while `a` was running: segmentation fault (SIGSEGV)\n"},
      {"crash while several ran",
       CRASH,
       SEGV,
       std::nullopt,
       {"a", "b"},
       "error: the process crashed while `a`, `b` were running: segmentation fault (SIGSEGV)\n"},
      {"crash while none ran",
       CRASH,
       SEGV,
       std::nullopt,
       {},
       "error: the process crashed while no test was running: segmentation fault (SIGSEGV)\n"},
      {"exit of a known case",
       EXIT,
       STATUS_3,
       "a",
       {"a"},
       "error: test `a` ended the process (exit status 3) before the run finished\n"},
      {"exit while several ran",
       EXIT,
       STATUS_3,
       std::nullopt,
       {"a", "b"},
       "error: the process was ended (exit status 3) before the run finished, while `a`, `b` "
       "were running\n"},
      {"exit while one ran",
       EXIT,
       STATUS_3,
       std::nullopt,
       {"a"},
       "error: the process was ended (exit status 3) before the run finished, while `a` was "
       "running\n"},
      {"exit while none ran",
       EXIT,
       STATUS_3,
       std::nullopt,
       {},
       "error: the process was ended (exit status 3) before the run finished\n"},
      {"interrupt while several ran",
       INTERRUPT,
       "SIGTERM",
       std::nullopt,
       {"a", "b"},
       "error: the run was interrupted (SIGTERM) while `a`, `b` were running\n"},
      {"interrupt while none ran",
       INTERRUPT,
       "SIGINT",
       std::nullopt,
       {},
       "error: the run was interrupted (SIGINT)\n"},
      {"a case past its limit",
       TIMEOUT,
       "0.5s",
       "a",
       {"a", "b"},
       "error: test `a` did not finish within 0.5s\n"},
  };
  for (const Row& row : rows) {
    check_row(row.label,
              testrun::ending_error_line(row.kind, row.description, row.culprit, row.running),
              std::string(row.expected));
  }
}

TESTRUN_CASE(ending_case_message_blames_the_culprit) {
  struct Row {
    std::string_view label;
    EndingKind kind;
    // The case to blame, if one is known; is_culprit then tells whether the message is for that
    // case or for one beside it. With a as the culprit of a crash, a itself gets "the test
    // crashed" and the description, and a case beside it gets "the test did not finish", with a
    // named as the one that crashed meanwhile.
    std::optional<std::string_view> culprit;
    // False in each row without a culprit, as there is then no case to blame.
    bool is_culprit;
    std::string_view expected;
  };
  const std::vector<Row> rows{
      {"the crashed case", CRASH, "a", true, "the test crashed: segmentation fault (SIGSEGV)"},
      {"beside a crashed case", CRASH, "a", false,
       "the test did not finish: test `a` crashed "
       "meanwhile"},
      {"a crash of no case", CRASH, std::nullopt, false,
       "the process crashed while the test was running: segmentation fault (SIGSEGV)"},
      {"the exited case", EXIT, "a", true, "the test ended the process (exit status 3)"},
      {"beside an exited case", EXIT, "a", false,
       "the test did not finish: test `a` ended the process meanwhile"},
      {"an exit of no case", EXIT, std::nullopt, false,
       "the process was ended (exit status 3) while the test was running"},
      {"an interrupted case", INTERRUPT, std::nullopt, false, "interrupted"},
      {"the case past its limit", TIMEOUT, "a", true, "the test did not finish within 2s"},
      {"beside the case past its limit", TIMEOUT, "a", false,
       "the test did not finish: test `a` ran past its time limit meanwhile"},
  };
  for (const Row& row : rows) {
    // The description follows from the kind, so the rows do not carry it. An interrupt falls
    // through to SIGTERM, which must not show up in the message: the expected text is just
    // "interrupted". The messages beside a culprit leave the description out as well.
    const std::string_view description = row.kind == CRASH     ? SEGV
                                         : row.kind == EXIT    ? STATUS_3
                                         : row.kind == TIMEOUT ? "2s"
                                                               : "SIGTERM";
    check_row(row.label,
              testrun::ending_case_message(row.kind, description, row.culprit, row.is_culprit),
              std::string(row.expected));
  }
}

TESTRUN_CASE(time_limits_are_named_in_seconds_without_trailing_zeros) {
  struct Row {
    std::string_view label;
    // Whole seconds and milliseconds convert to microseconds without loss, so a row can use the
    // unit that reads best.
    std::chrono::microseconds limit;
    std::string_view expected;
  };
  // The part below a second is six digits of microseconds without the zeros at its end. So
  // 1'050'000 is 1 and 050000, which gives 1.05s with the inner zero kept; 1 is 0 and 000001,
  // which gives 0.000001s; and 2 seconds leave no digits, so the point goes too.
  const std::vector<Row> rows{
      {"whole seconds", std::chrono::seconds(2), "2s"},
      {"a fraction", std::chrono::milliseconds(250), "0.25s"},
      {"one microsecond", std::chrono::microseconds(1), "0.000001s"},
      {"seconds and a fraction", std::chrono::microseconds(90'500'000), "90.5s"},
      {"a fraction with an inner zero", std::chrono::microseconds(1'050'000), "1.05s"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::time_limit_text(row.limit), std::string(row.expected));
  }
}

TESTRUN_CASE(handler_lines_put_the_description_between_their_pieces) {
  struct Row {
    std::string_view label;
    // The text around the description, held apart so that a handler can write it without building
    // a string: allocating memory is not safe in a signal handler.
    testrun::LinePieces line;
    // What goes between the pieces: a description of the ending or, in the last two rows, the text
    // of an exception and of a system error.
    std::string_view middle;
    std::string_view expected;
  };
  // The text after the middle can be more than a line break: for an exit or an interrupt it begins
  // with the closing bracket, and for RUNNER_CRASHED_IN_ITS_CASE it also says that the reports
  // could not be completed. A writer that stopped after the description would lose it.
  const std::vector<Row> rows{
      {"crash after the run", testrun::ending_after_the_run(CRASH), SEGV,
       "error: the process crashed after the run finished: segmentation fault (SIGSEGV)\n"},
      {"exit after the run", testrun::ending_after_the_run(EXIT), STATUS_3,
       "error: the process was ended (exit status 3) after the run finished\n"},
      {"crash without reports", testrun::ending_without_reports(CRASH), SEGV,
       "error: the test runner crashed: segmentation fault (SIGSEGV)\n"},
      {"exit without reports", testrun::ending_without_reports(EXIT), STATUS_3,
       "error: the process was ended (exit status 3) before the run finished\n"},
      {"interrupt after the run", testrun::ending_after_the_run(INTERRUPT), "SIGTERM",
       "error: the process was interrupted (SIGTERM) after the run finished\n"},
      {"interrupt without reports", testrun::ending_without_reports(INTERRUPT), "SIGTERM",
       "error: the run was interrupted (SIGTERM) before its reports were complete\n"},
      {"the runner's own case", testrun::RUNNER_CRASHED_IN_ITS_CASE, SEGV,
       "error: the process crashed: segmentation fault (SIGSEGV); the reports could not be "
       "completed\n"},
      {"a crash while completing", testrun::CRASHED_WHILE_COMPLETING, SEGV,
       "error: the test runner crashed while completing its reports: segmentation fault "
       "(SIGSEGV)\n"},
      {"completion failed", testrun::COMPLETION_FAILED, "std::bad_alloc",
       "error: std::bad_alloc\n"},
      {"a write failed", testrun::IO_ERROR_LINE, "No space left on device (os error 28)",
       "error: io error when listing tests: No space left on device (os error 28)\n"},
  };
  for (const Row& row : rows) {
    // whole_line joins the pieces around the middle: COMPLETION_FAILED gives "error: ", then
    // "std::bad_alloc", then the line break.
    check_row(row.label, testrun::whole_line(row.line, row.middle), std::string(row.expected));
  }
}
