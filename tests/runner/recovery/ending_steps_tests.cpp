// What the thread a crash or an exit happens on does next: the crash guard's state machine.
#include <string_view>
#include <vector>

#include "recovery/ending_steps.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::EndingSource;
using testrun::EndingStep;
using testrun::ReportPhase;
using testrun::ThreadRole;

// In the rows below, SIGNAL is the source of a crash and OWN_THREAD that of an exit.
constexpr EndingSource SIGNAL = EndingSource::signal;
constexpr EndingSource OWN_THREAD = EndingSource::own_thread;

// The step's name, for a row that differs; in the order of the enumeration.
std::string_view step_name(EndingStep step) {
  // The enumerator's value is the index and nothing checks it against the length, so a step added
  // to EndingStep needs its name at the same place here. Swapped names would fail no row, since
  // both sides of the comparison are looked up in this table, but a row that differs would print
  // the wrong step.
  constexpr std::string_view NAMES[] = {
      "leave_to_platform", "end_crashed_completing", "wait_for_the_other",    "end_after_the_run",
      "end_mid_event",     "end_runner_crashed",     "record_for_the_runner", "complete_here"};
  return NAMES[static_cast<int>(step)];
}

}  // namespace

TESTRUN_CASE(ending_step_follows_the_thread_and_the_reports) {
  struct Row {
    std::string_view label;
    EndingSource source;
    ThreadRole role;
    // True where another crash or exit came first. That makes the roles other and runner wait, but
    // not a completing thread: its two rows expect end_crashed_completing and leave_to_platform.
    bool another_ending;
    ReportPhase phase;
    EndingStep expected;
  };
  // The source decides only in some states: with role other and phase written, a signal gives
  // end_after_the_run and an exit complete_here, while in the middle of a report event both give
  // end_mid_event.
  const std::vector<Row> rows{
      {"a case's crash is recorded for the runner", SIGNAL, ThreadRole::other, false,
       ReportPhase::being_written, EndingStep::record_for_the_runner},
      {"a case's exit completes on its own thread", OWN_THREAD, ThreadRole::other, false,
       ReportPhase::being_written, EndingStep::complete_here},
      {"a second crash waits for the first", SIGNAL, ThreadRole::other, true,
       ReportPhase::crash_recorded, EndingStep::wait_for_the_other},
      {"a second exit waits for the first", OWN_THREAD, ThreadRole::runner, true,
       ReportPhase::being_written, EndingStep::wait_for_the_other},
      {"a crash once every report is written", SIGNAL, ThreadRole::other, false,
       ReportPhase::written, EndingStep::end_after_the_run},
      {"an exit learns of written reports under the lock", OWN_THREAD, ThreadRole::other, false,
       ReportPhase::written, EndingStep::complete_here},
      {"a crash in the middle of a report event", SIGNAL, ThreadRole::runner_reporting, false,
       ReportPhase::being_written, EndingStep::end_mid_event},
      {"an exit in the middle of a report event", OWN_THREAD, ThreadRole::runner_reporting, false,
       ReportPhase::being_written, EndingStep::end_mid_event},
      {"a crash in a case the runner's thread runs", SIGNAL, ThreadRole::runner, false,
       ReportPhase::being_written, EndingStep::end_runner_crashed},
      {"an exit in a case the runner's thread runs", OWN_THREAD, ThreadRole::runner, false,
       ReportPhase::being_written, EndingStep::complete_here},
      {"a crash while completing", SIGNAL, ThreadRole::completing, true,
       ReportPhase::crash_recorded, EndingStep::end_crashed_completing},
      {"an exit while completing", OWN_THREAD, ThreadRole::completing, true,
       ReportPhase::crash_recorded, EndingStep::leave_to_platform},
  };
  for (const Row& row : rows) {
    // The step is returned, not carried out, so a row for a crash can run here without ending the
    // process.
    const EndingStep step =
        testrun::ending_step(row.source, row.role, row.another_ending, row.phase);
    check_row(row.label, step_name(step), step_name(row.expected));
  }
}
