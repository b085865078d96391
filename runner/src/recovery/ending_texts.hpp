// The texts of a run that ends without finishing: a crash (a fatal signal, an unhandled
// exception, std::terminate), an exit from inside a case (exit, quick_exit), an interrupt from
// outside (SIGINT, SIGTERM, SIGHUP, Ctrl-C) or a case past its time limit. The error line
// on standard error and the message each running case fails with, when the reports can be
// completed; otherwise the lines a crash handler writes in pieces, without allocating.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testrun {

enum class EndingKind { crash, exit, interrupt, timeout };

// "error: ..." for an ending whose reports are being completed. description: what happened
// ("segmentation fault (SIGSEGV)", "exit status 3", "SIGTERM", or a time limit such as "2s");
// culprit: the case that crashed, exited or ran past its limit, when known (an interrupt has
// none); running: the cases that were running, in start order.
std::string ending_error_line(EndingKind kind, std::string_view description,
                              std::optional<std::string_view> culprit,
                              const std::vector<std::string_view>& running);

// A crash or an exit on a thread that a case started, once that case had finished: no case is
// blamed, and the one that started the thread is named.
std::string ending_error_line_after_its_starter(EndingKind kind, std::string_view description,
                                                std::string_view starter);

// The message a running case fails with: the culprit's own account, or the culprit (or the
// process) named for the others; "interrupted" for every case an interrupt stopped.
std::string ending_case_message(EndingKind kind, std::string_view description,
                                std::optional<std::string_view> culprit, bool is_culprit);

// An error line in the pieces a handler writes one after the other, without building the line:
// before, then the description (or another text), then after.
struct LinePieces {
  std::string_view before;
  std::string_view after;
};

// The whole line, for a writer that may allocate.
std::string whole_line(LinePieces line, std::string_view middle);

// Every report was written when the ending came: the ending only adds its line.
LinePieces ending_after_the_run(EndingKind kind) noexcept;
// The reports cannot be completed (the runner's thread was in the middle of an event, or an
// error ended the run first).
LinePieces ending_without_reports(EndingKind kind) noexcept;

// A crash of the runner's own thread in a case it ran itself: nobody is left to complete the
// reports.
inline constexpr LinePieces RUNNER_CRASHED_IN_ITS_CASE{"error: the process crashed: ",
                                                       "; the reports could not be completed\n"};
// A second crash while the reports of the first were being completed.
inline constexpr LinePieces CRASHED_WHILE_COMPLETING{
    "error: the test runner crashed while completing its reports: ", "\n"};
// The thread that completes the reports did not end the process in time.
inline constexpr std::string_view REPORTS_NOT_COMPLETED_IN_TIME =
    "error: the test runner could not complete its reports in time\n";
// Completing the reports failed: around an error's own text, or without one.
inline constexpr LinePieces COMPLETION_FAILED{"error: ", "\n"};
inline constexpr std::string_view COMPLETION_FAILED_WITHOUT_TEXT =
    "error: the test runner failed while completing its reports\n";

// A listing or run ended by a report or log line that could not be written, around the
// platform's account of the error.
inline constexpr LinePieces IO_ERROR_LINE{"error: io error when listing tests: ", "\n"};

}  // namespace testrun
