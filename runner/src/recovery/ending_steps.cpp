/*
 * Tests the conditions in a fixed order and returns the step of the first that holds; it keeps no
 * state and calls nothing else.
 */
#include "recovery/ending_steps.hpp"

namespace testrun {

EndingStep ending_step(EndingSource source, ThreadRole role, bool another_ending,
                       ReportPhase phase) {
  const bool signal = source == EndingSource::signal;
  if (role == ThreadRole::completing) {
    return signal ? EndingStep::end_crashed_completing : EndingStep::leave_to_platform;
  }
  if (another_ending) {
    return EndingStep::wait_for_the_other;
  }
  if (signal && phase == ReportPhase::written) {
    // A thread a case left behind, say, crashed as the run's threads ended.
    return EndingStep::end_after_the_run;
  }
  // Tested after the written phase, so a signal that comes then ends after the run even on a
  // runner that is reporting.
  if (role == ThreadRole::runner_reporting) {
    return EndingStep::end_mid_event;
  }
  if (!signal) {
    return EndingStep::complete_here;
  }
  return role == ThreadRole::runner ? EndingStep::end_runner_crashed
                                    : EndingStep::record_for_the_runner;
}

}  // namespace testrun
