// The crash guard of a run started inside a guarded run (a case's own run): the outer guard
// watches the process, so the inner one arms nothing, holds no report lock and records nothing,
// and the marks of the case's thread stay the outer run's.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standard_streams.hpp"
#include "recovery/crash_guard.hpp"
#include "row_check.hpp"
#include "run/case_thread.hpp"
#include "testrun/testrun.hpp"

namespace {

using testrun::CrashGuard;
using testrun::ThreadRole;

std::string_view role_name(ThreadRole role) {
  constexpr std::string_view NAMES[] = {"other", "runner", "runner_reporting", "completing"};
  return NAMES[static_cast<int>(role)];
}

// What the guard and the calling thread show after each step.
std::string seen(const CrashGuard& guard) {
  return std::string(guard.armed() ? "armed" : "inert") + ", " +
         std::string(role_name(testrun::this_thread_role())) + ", " +
         (guard.ending_recorded() ? "ending recorded" : "nothing recorded");
}

}  // namespace

TESTRUN_CASE(a_guard_inside_a_guarded_run_stays_inert_through_every_step) {
  bool completed = false;
  const ThreadRole role_before = testrun::this_thread_role();
  const std::size_t case_before = testrun::this_thread_case();
  std::vector<std::string> steps;
  {
    CrashGuard guard([&](const testrun::RunEnding&, testrun::OutputStream&) { completed = true; },
                     testrun::platform::current_standard_error());
    steps.push_back("made: " + seen(guard));
    guard.hold_reports();
    steps.push_back("held: " + seen(guard));
    guard.release_reports();
    steps.push_back("released: " + seen(guard));
    guard.reports_written();
    steps.push_back("written: " + seen(guard));
  }
  const std::string before = std::string(role_name(role_before));
  check_row("steps", steps,
            std::vector<std::string>{"made: inert, " + before + ", nothing recorded",
                                     "held: inert, " + before + ", nothing recorded",
                                     "released: inert, " + before + ", nothing recorded",
                                     "written: inert, " + before + ", nothing recorded"});
  check_row("completion called", completed, false);
  check_row("role after", role_name(testrun::this_thread_role()), role_name(role_before));
  check_row("case after", testrun::this_thread_case(), case_before);
  check_row("later endings", CrashGuard::take_later_endings().size(), std::size_t{0});
  check_row("interrupt while continuing", CrashGuard::interrupt_while_continuing().has_value(),
            false);
}

// The outer run marks the thread of each case it runs with the case, and the mark goes with it.
TESTRUN_CASE(a_case_thread_is_marked_with_its_case_only_while_it_runs) {
  const std::size_t outer = testrun::this_thread_case();
  TESTRUN_ASSERT(outer != testrun::NO_CASE);
  testrun::mark_current_case(outer + 7);
  check_row("marked", testrun::this_thread_case(), outer + 7);
  testrun::clear_current_case();
  check_row("cleared", testrun::this_thread_case(), testrun::NO_CASE);
  testrun::mark_current_case(outer);
}
