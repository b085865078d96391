// The scheduler's side of an ending: what it had in flight, handed to the recovery.
#include <algorithm>
#include <utility>

#include "run/scheduler.hpp"

namespace testrun {

std::optional<CaseSpan> Scheduler::span_until(const RunningCase& entry,
                                              Clock::time_point now) const {
  if (!worker_settings_.record_spans) {
    return std::nullopt;
  }
  if (running_here_.has_value() && running_here_->case_index == entry.case_index) {
    return CaseSpan{.worker = 0, .started = entry.started, .ended = now};
  }
  // None for a case handed ahead that no worker has taken yet: it never ran.
  return pool_.running_span(entry.case_index, now);
}

InFlight Scheduler::stop_for_ending() {
  const std::vector<std::size_t> withdrawn = pool_.withdraw_waiting();
  const auto start_running_up_to = [&](std::size_t case_index) {
    starts_.start_up_to(case_index, [&](std::size_t current) {
      running_.push_back(start_running(current, Clock::now()));
    });
  };
  for (FinishedCase& finished : std::exchange(finished_before_their_start_, {})) {
    start_running_up_to(finished.case_index);
    report_finished(std::move(finished));
  }
  for (FinishedCase& finished : pool_.take_finished()) {
    start_running_up_to(finished.case_index);
    report_finished(std::move(finished));
  }
  // Every case handed before the withdrawn ones was taken by a worker: it runs, or has run.
  // The ignored cases after the last of them were never reached.
  std::size_t taken_end = withdrawn.empty() ? next_handed_ : withdrawn.front();
  while (taken_end > starts_.next() && !runs_as_a_case(options_, tests_[taken_end - 1])) {
    --taken_end;
  }
  if (taken_end > starts_.next()) {
    start_running_up_to(taken_end - 1);
  }
  InFlight in_flight;
  for (const std::size_t case_index : withdrawn) {
    if (case_index < starts_.next()) {
      in_flight.announced_unstarted.push_back(case_index);
      std::erase_if(running_, [case_index](const RunningCase& entry) {
        return entry.case_index == case_index;
      });
    }
  }
  in_flight.running = std::exchange(running_, {});
  if (running_here_.has_value()) {
    in_flight.running.push_back(*running_here_);
  }
  return in_flight;
}

std::vector<std::size_t> Scheduler::report_finished_meanwhile() {
  std::vector<std::size_t> case_indices;
  for (FinishedCase& finished : pool_.take_finished()) {
    case_indices.push_back(finished.case_index);
    report_finished(std::move(finished));
  }
  return case_indices;
}

}  // namespace testrun
