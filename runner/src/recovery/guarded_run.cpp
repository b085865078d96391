/*
 * Takes ordered cases to a verdict, with or without a crash guard around them. Both public
 * functions end in the internal execute_ordered_run, which makes the ResultDesk that the verdict
 * comes from. Without guards.crashes a Scheduler runs alone; otherwise a CrashGuard is made first
 * and the cases run through a Scheduler here or through ChildParts. The guard's completion refers
 * to the run record and the scheduler pointer, so both are declared before the guard and outlive
 * it.
 */
#include "recovery/guarded_run.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "output/status_line.hpp"
#include "platform/native_output.hpp"
#include "recovery/child_parts.hpp"
#include "recovery/crash_guard.hpp"
#include "recovery/ending_completion.hpp"
#include "recovery/recovered_run.hpp"
#include "run/memory_set_aside.hpp"
#include "run/result_desk.hpp"
#include "run/start_cursor.hpp"

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

// Every case in child processes, from the first: this process only reports.
void run_all_in_children(const RecoveredRun& run, CrashGuard& guard,
                         std::optional<std::uint64_t> seed, Clock::time_point run_start) {
  const std::unique_ptr<OutputStream> errors = open_native_output(run.guards.error_output);
  std::optional<StatusGatedOutput> gated;
  if (run.guards.status != nullptr) {
    gated.emplace(*errors, *run.guards.status, true);
  }
  StartCursor starts(run.options, run.tests, run.desk);
  // The guard holds the reports from before the run's first event until after its last, and is
  // told that they are written only then.
  guard.hold_reports();
  run.desk.begin(seed);
  // Kept to the run's end: the results it reported name the files of their checks in it.
  ChildParts children(run, starts,
                      gated.has_value() ? static_cast<OutputStream&>(*gated) : *errors);
  children.run({});
  starts.count_the_rest_as_not_run();
  run.desk.finish(Clock::now() - run_start);
  guard.release_reports();
  guard.reports_written();
  // Comes last, since it may end the process: by now the reports are finished and released.
  CrashGuard::end_if_interrupted_while_continuing();
}

RunVerdict execute_ordered_run(const RunOptions& options, OrderedCases cases,
                               std::size_t filtered_out, std::size_t workers, Reporter& reporter,
                               OutputStream* log_file, HeldOutput* held_reports,
                               const RunGuards& guards, Clock::time_point run_start) {
  set_memory_aside();
  ResultDesk desk(desk_settings(options), cases.tests->size(), filtered_out, reporter, log_file,
                  held_reports, guards.status);
  if (!guards.crashes) {
    Scheduler(options, std::move(cases), run_start, workers, desk, guards, nullptr).run();
    return desk.verdict();
  }
  // Kept here as well: the completion may read the cases after the scheduler has gone.
  const std::shared_ptr<const Selection> tests = cases.tests;
  const RecoveredRun run{
      .options = options, .tests = *tests, .workers = workers, .desk = desk, .guards = guards};
  // Made only once the guard is armed; an ending before it completes nothing.
  Scheduler* scheduler = nullptr;
  CrashGuard guard(
      [&run, &scheduler](const RunEnding& ending, OutputStream& errors) {
        if (scheduler != nullptr) {
          complete_after_ending(run, *scheduler, ending, errors);
        }
      },
      guards.error_output, held_reports);
  // Isolation::always takes effect only together with continue_in_children; otherwise the cases
  // run in this process. No Scheduler is made on this path, so the guard's completion finds a null
  // pointer and does nothing.
  if (options.isolation == Isolation::always &&
      guards.after_ending == AfterEnding::continue_in_children) {
    run_all_in_children(run, guard, cases.seed, run_start);
    return desk.verdict();
  }
  Scheduler here(options, std::move(cases), run_start, workers, desk, guards, &guard);
  // Set once the Scheduler is fully built and before it runs, so the completion finds either null
  // or a complete object.
  scheduler = &here;
  here.run();
  return desk.verdict();
}

}  // namespace

RunVerdict execute_run(const RunOptions& options, CaseList registry, std::size_t workers,
                       Reporter& reporter, OutputStream* log_file, HeldOutput* held_reports,
                       const RunGuards& guards) {
  // Taken before the cases are ordered, so the run's time includes that work; the public
  // execute_ordered_run starts its clock when called.
  const auto run_start = Clock::now();
  OrderedCases cases = order_cases(options, registry);
  // Counted before cases is moved from: 10 registered and 7 chosen give 3.
  const std::size_t filtered_out = registry.size() - cases.tests->size();
  return execute_ordered_run(options, std::move(cases), filtered_out, workers, reporter, log_file,
                             held_reports, guards, run_start);
}

RunVerdict execute_ordered_run(const RunOptions& options, OrderedCases cases,
                               std::size_t filtered_out, std::size_t workers, Reporter& reporter,
                               OutputStream* log_file, HeldOutput* held_reports,
                               const RunGuards& guards) {
  return execute_ordered_run(options, std::move(cases), filtered_out, workers, reporter, log_file,
                             held_reports, guards, Clock::now());
}

}  // namespace testrun
