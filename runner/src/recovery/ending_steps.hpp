// The crash guard's state machine as one rule: what the thread that a crash or an exit happens
// on does next, from what it is doing for the run and where the run's reports stand.
#pragma once

#include "run/case_thread.hpp"

namespace testrun {

// Where the run's reports stand, for a crash on another thread than the runner's. Moved on from
// being_written by whichever comes first, a crash handler or the runner's thread once its
// reports are written, so that a crash is never left to nobody.
enum class ReportPhase {
  // The runner's thread completes the reports after a crash, when it next looks.
  being_written,
  // A crash handler has recorded its crash for the runner's thread.
  crash_recorded,
  // Every report is written: a crash ends the process at once, with its error line.
  written,
};

// How an ending reaches the guard.
enum class EndingSource {
  // A crash signal's handler or the exception filter: only async-signal-safe work, so another
  // thread has to complete the reports.
  signal,
  // exit, quick_exit or std::terminate, on the thread that called it.
  own_thread,
};

enum class EndingStep {
  leave_to_platform,       // an exit while this thread completes the reports: the exit goes on
  end_crashed_completing,  // a crash while completing the reports: its line, then the end
  wait_for_the_other,      // another thread is ending the run: wait for it, else end
  end_after_the_run,       // every report is written: the ending's line, then the end
  end_mid_event,           // the reports are in the middle of an event: what they hold, the end
  end_runner_crashed,      // the runner's thread crashed in its own case: nobody to complete
  record_for_the_runner,   // record the crash and wait: the runner's thread completes
  complete_here,           // complete the reports on this thread, then end
};

// another_ending: another thread began to end the run first. An own-thread ending learns whether
// the reports were written under the report lock, when it completes them.
EndingStep ending_step(EndingSource source, ThreadRole role, bool another_ending,
                       ReportPhase phase);

}  // namespace testrun
