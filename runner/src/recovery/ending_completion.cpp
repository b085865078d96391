#include "recovery/ending_completion.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "capture/descriptor_capture.hpp"
#include "model/time_rules.hpp"
#include "output/status_line.hpp"
#include "platform/platform.hpp"
#include "platform/started_threads.hpp"
#include "recovery/child_parts.hpp"
#include "recovery/ending_texts.hpp"

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

// How long completing the reports after a crash waits for a lock another thread holds.
constexpr auto ENDING_PATIENCE = std::chrono::seconds(1);
// How often the completion looks at the cases beside an ending while they finish.
constexpr auto LOOK_BESIDE_AN_ENDING_EVERY = std::chrono::milliseconds(1);

// The case an ending on a thread is put on, of those `candidate` takes: the case that ran on
// that thread, else the case that started the thread.
template <typename Candidate>
std::optional<std::size_t> blamed_case(std::optional<std::size_t> case_index,
                                       std::optional<std::size_t> started_by,
                                       const Candidate& candidate) {
  if (case_index.has_value() && candidate(*case_index)) {
    return case_index;
  }
  if (started_by.has_value() && candidate(*started_by)) {
    return started_by;
  }
  return std::nullopt;
}

// The error line of a crash or an exit put on no case: the case that started its thread, once
// that case had finished, where the platform tells; else the cases running then.
std::string unblamed_ending_line(EndingKind kind, std::string_view description,
                                 std::optional<std::string_view> starter,
                                 const std::vector<std::string_view>& running) {
  return starter.has_value() ? ending_error_line_after_its_starter(kind, description, *starter)
                             : ending_error_line(kind, description, std::nullopt, running);
}

// The name of the case that started a thread, where one is known.
std::optional<std::string_view> starter_name(const RecoveredRun& run,
                                             std::optional<std::size_t> case_index) {
  return case_index.has_value() ? std::optional(run.tests[*case_index].name) : std::nullopt;
}

// The cases running beside an ending finish where they run, each within its own time limit,
// and are reported with their own outcome: none of them runs again while its first copy may
// still run. Returns false when an interrupt stopped them.
bool finish_beside_the_ending(const RecoveredRun& run, Scheduler& scheduler,
                              std::vector<RunningCase>& running, std::optional<std::size_t> culprit,
                              OutputStream& errors) {
  // From now on the completion has no time limit, and an interrupt is recorded for it.
  CrashGuard::continue_in_children();
  scheduler.start_the_pipe_reader();
  const auto beside = [&] {
    std::vector<std::size_t> case_indices;
    for (const RunningCase& entry : running) {
      if (entry.case_index != culprit) {
        case_indices.push_back(entry.case_index);
      }
    }
    return case_indices;
  };
  const auto stop_owing = [&](std::size_t case_index) {
    std::erase_if(
        running, [case_index](const RunningCase& entry) { return entry.case_index == case_index; });
  };
  for (std::vector<std::size_t> owed = beside(); !owed.empty(); owed = beside()) {
    if (const auto interrupt = CrashGuard::interrupt_while_continuing()) {
      std::vector<std::string_view> names;
      for (const std::size_t case_index : owed) {
        names.push_back(run.tests[case_index].name);
      }
      errors.write(ending_error_line(EndingKind::interrupt, *interrupt, std::nullopt, names));
      for (const std::size_t case_index : owed) {
        stop_owing(case_index);
        report_unfinished(run.desk, run.tests[case_index], "interrupted");
      }
      return false;
    }
    bool changed = false;
    for (const std::size_t case_index : scheduler.report_finished_meanwhile()) {
      stop_owing(case_index);
      changed = true;
    }
    for (const LaterEnding& later : CrashGuard::take_later_endings()) {
      changed = true;
      const std::optional<std::size_t> blamed =
          blamed_case(later.case_index, later.started_by, [&](std::size_t case_index) {
            return std::find(owed.begin(), owed.end(), case_index) != owed.end();
          });
      if (!blamed.has_value()) {
        run.desk.fail_outside_the_tests();
        std::vector<std::string_view> running;
        for (const std::size_t case_index : owed) {
          running.push_back(run.tests[case_index].name);
        }
        errors.write(unblamed_ending_line(later.kind, later.description,
                                          starter_name(run, later.started_by), running));
        continue;
      }
      const std::string_view name = run.tests[*blamed].name;
      errors.write(ending_error_line(later.kind, later.description, name, {name}));
      stop_owing(*blamed);
      report_unfinished(run.desk, run.tests[*blamed],
                        ending_case_message(later.kind, later.description, name, true));
    }
    const auto now = Clock::now();
    for (const RunningCase& entry : std::vector<RunningCase>(running)) {
      if (entry.case_index == culprit || !entry.limit_at.has_value() || *entry.limit_at > now) {
        continue;
      }
      // Its thread cannot be stopped: it is reported past its limit and never starts again.
      const std::string limit = time_limit_text(*entry.limit);
      const std::string_view name = run.tests[entry.case_index].name;
      errors.write(ending_error_line(EndingKind::timeout, limit, name, {name}));
      stop_owing(entry.case_index);
      run.desk.take(
          run.tests[entry.case_index],
          CaseFinish{.judgement = {TestOutcome::FailedWithMessage,
                                   ending_case_message(EndingKind::timeout, limit, name, true)},
                     .measured_time = now - entry.started,
                     .timed_out = true,
                     .span = scheduler.span_until(entry, now)});
      changed = true;
    }
    scheduler.warn_of_long_runs(running, now);
    run.desk.flush_held_reports();
    if (!changed) {
      std::this_thread::sleep_for(LOOK_BESIDE_AN_ENDING_EVERY);
    }
  }
  return true;
}

}  // namespace

void complete_after_ending(const RecoveredRun& run, Scheduler& scheduler, const RunEnding& ending,
                           OutputStream& raw_errors) {
  // The status line stays while the run goes on in children: the lines written to standard
  // error meanwhile erase it first.
  std::optional<StatusGatedOutput> gated;
  if (run.guards.status != nullptr) {
    gated.emplace(raw_errors, *run.guards.status, true);
  }
  OutputStream& errors = gated.has_value() ? static_cast<OutputStream&>(*gated) : raw_errors;
  // From here no case starts in this process: those handed ahead and not taken never ran.
  InFlight in_flight = scheduler.stop_for_ending();
  const std::vector<std::size_t>& announced_unstarted = in_flight.announced_unstarted;
  std::vector<RunningCase>& running = in_flight.running;
  std::vector<RunningCase> now_running = running;
  std::sort(now_running.begin(), now_running.end(),
            [](const RunningCase& a, const RunningCase& b) { return a.case_index < b.case_index; });
  const auto is_running = [&](std::size_t case_index) {
    return std::any_of(now_running.begin(), now_running.end(),
                       [&](const RunningCase& entry) { return entry.case_index == case_index; });
  };
  std::vector<std::string_view> names;
  for (const RunningCase& entry : now_running) {
    names.push_back(run.tests[entry.case_index].name);
  }
  // Where the platform cannot tell who started a thread, the one case running is taken for the
  // culprit. An interrupt has none.
  std::optional<std::size_t> culprit =
      blamed_case(ending.case_index, ending.started_by, is_running);
  if (!culprit.has_value() && !ending.started_by.has_value() &&
      !platform::knows_thread_starters() && now_running.size() == 1 &&
      ending.kind != EndingKind::interrupt) {
    culprit = now_running.front().case_index;
  }
  const std::optional<std::string_view> culprit_name =
      culprit.has_value() ? std::optional(run.tests[*culprit].name) : std::nullopt;
  if (!culprit.has_value() && ending.kind != EndingKind::interrupt) {
    run.desk.fail_outside_the_tests();
    errors.write(unblamed_ending_line(ending.kind, ending.description,
                                      starter_name(run, ending.started_by), names));
  } else {
    errors.write(ending_error_line(ending.kind, ending.description, culprit_name, names));
  }

  // After an interrupt nothing goes on; after anything else the cases beside the culprit finish
  // where they run, unless the run stops there.
  bool goes_on =
      ending.kind != EndingKind::interrupt && run.guards.after_ending != AfterEnding::stop;
  if (goes_on && !finish_beside_the_ending(run, scheduler, running, culprit, errors)) {
    goes_on = false;  // interrupted meanwhile
  }
  std::optional<DescriptorCapture::Remains> remains;
  if (run.guards.descriptors != nullptr) {
    remains = run.guards.descriptors->take_remains(ENDING_PATIENCE);
  }
  const auto now = Clock::now();
  std::vector<std::size_t> not_run = announced_unstarted;
  for (const RunningCase& entry : running) {
    const bool is_culprit = culprit == entry.case_index;
    if (!is_culprit && run.options.fail_fast && ending.kind != EndingKind::interrupt) {
      not_run.push_back(entry.case_index);  // --fail-fast waits for none of them
      continue;
    }
    // Only a thread stopped by the ending holds its output still; the other cases' threads
    // run on and may be writing theirs.
    ChunkedBytes output;
    if (is_culprit && ending.case_index == entry.case_index && ending.output != nullptr) {
      output = *ending.output;
    }
    if (remains.has_value()) {
      for (auto& [id, bytes] : remains->cases) {
        if (id == entry.case_index) {
          output.append(std::move(bytes));
        }
      }
    }
    run.desk.take(run.tests[entry.case_index],
                  CaseFinish{.judgement = {TestOutcome::FailedWithMessage,
                                           ending_case_message(ending.kind, ending.description,
                                                               culprit_name, is_culprit)},
                             .measured_time = now - entry.started,
                             .captured_output = std::move(output),
                             .timed_out = is_culprit && ending.kind == EndingKind::timeout,
                             .span = scheduler.span_until(entry, now)});
  }
  if (remains.has_value()) {
    run.desk.replace_stray_output(std::move(remains->stray));
  }
  if (goes_on && run.guards.after_ending == AfterEnding::hand_back) {
    run.desk.flush_held_reports();
    // The cases it never started go back, those whose start it reported first.
    run.guards.hand_back(culprit.has_value());
    return;
  }
  // Kept to the run's end: the results it reported name the files of their checks in it.
  ChildParts children(run, scheduler.starts(), errors);
  bool reached_the_end = false;
  if (goes_on) {
    reached_the_end = children.run(announced_unstarted);
  } else {
    std::sort(not_run.begin(), not_run.end());
    for (const std::size_t case_index : not_run) {
      run.desk.take_not_run(run.tests[case_index]);
    }
  }
  // Every case before the cursor has its result now; none after it has started.
  scheduler.starts().count_the_rest_as_not_run();
  run.desk.finish(Clock::now() - scheduler.run_start());
  if (reached_the_end && run.guards.reached_its_end) {
    run.guards.reached_its_end();
  }
}

}  // namespace testrun
