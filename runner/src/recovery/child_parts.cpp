#include "recovery/child_parts.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/internal_failure.hpp"
#include "output/status_line.hpp"
#include "recovery/continuation.hpp"
#include "recovery/crash_guard.hpp"
#include "recovery/ending_texts.hpp"

namespace testrun {

namespace {

using Clock = std::chrono::steady_clock;

// A part of the run for one child: its cases in start order, and its worker count.
struct Part {
  std::vector<std::size_t> case_indices;
  std::size_t workers = 1;
};

}  // namespace

// What one child reports, as this run reports it.
class ChildParts::PartEvents final : public WireEvents {
 public:
  PartEvents(ChildParts& parts, const Part& part, std::size_t track_base)
      : parts_(parts),
        part_(part),
        track_base_(track_base),
        started_(part.case_indices.size()),
        done_(part.case_indices.size()),
        started_at_(part.case_indices.size()) {}
  void started(std::size_t index) override {
    started_[index] = true;
    started_at_[index] = Clock::now();
    if (part_.case_indices[index] >= parts_.starts_.next()) {
      parts_.start_up_to(part_.case_indices[index]);
      parts_.run_.desk.flush_held_reports();
    }
  }
  void warned(std::size_t index) override {
    parts_.run_.desk.case_running_long(parts_.run_.tests[part_.case_indices[index]]);
  }
  void finished(std::size_t index, WireResult result) override {
    const std::size_t case_index = part_.case_indices[index];
    if (!started_[index] || done_[index]) {
      throw InternalFailure{"test `" + std::string(parts_.run_.tests[case_index].name) +
                            "` was reported out of turn by the child process"};
    }
    done_[index] = true;
    ++finished_;
    Judgement judgement{result.outcome, std::move(result.message)};
    for (WireCheck& check : result.failed_checks) {
      judgement.failed_checks.push_back(parts_.failed_check(std::move(check)));
    }
    if (result.failure.has_value()) {
      judgement.failure = parts_.failed_check(std::move(*result.failure));
    }
    std::vector<FailedTry> tries;
    for (std::vector<WireCheck>& checks : result.failed_tries) {
      FailedTry attempt;
      for (WireCheck& check : checks) {
        attempt.failures.push_back(parts_.failed_check(std::move(check)));
      }
      tries.push_back(std::move(attempt));
    }
    // The child's workers get tracks of their own after those of the processes before it.
    if (result.span.has_value()) {
      result.span->worker += track_base_;
    }
    if (parts_.run_.desk.take(parts_.run_.tests[case_index],
                              CaseFinish{.judgement = std::move(judgement),
                                         .measured_time = result.measured_time,
                                         .captured_output = std::move(result.output),
                                         .timed_out = result.timed_out,
                                         .failed_tries = std::move(tries),
                                         .span = result.span})) {
      parts_.stopped_at_a_failure_ = true;
    }
    parts_.run_.desk.flush_held_reports();
  }
  void stray(std::vector<std::size_t> running, ChunkedBytes bytes) override {
    StrayOutput entry{.bytes = std::move(bytes)};
    for (const std::size_t index : running) {
      entry.running.push_back(parts_.run_.tests[part_.case_indices[index]].name);
    }
    parts_.run_.desk.add_stray_output(std::move(entry));
  }
  void run_finished() override {}
  void handed_back(bool /*culprit_reported*/) override {}

  bool is_started(std::size_t index) const { return started_[index]; }
  bool is_done(std::size_t index) const { return done_[index]; }
  std::size_t finished_count() const { return finished_; }
  // The cases the child runs now, for the status line: since when this process knows.
  void add_running(RunProgress& progress, Clock::time_point now) const {
    for (std::size_t index = 0; index < started_.size(); ++index) {
      if (started_[index] && !done_[index]) {
        progress.running.push_back(
            {parts_.run_.tests[part_.case_indices[index]].name, now - started_at_[index]});
      }
    }
  }

 private:
  ChildParts& parts_;
  const Part& part_;
  std::size_t track_base_;
  std::vector<bool> started_;
  std::vector<bool> done_;
  std::vector<Clock::time_point> started_at_;
  std::size_t finished_ = 0;
};

void ChildParts::start_up_to(std::size_t case_index) {
  // The cases a child runs are its to watch, not this process's.
  starts_.start_up_to(case_index, [](std::size_t) {});
}

FailedCheck ChildParts::failed_check(WireCheck check) {
  const auto [name, added] = child_file_names_.insert(std::move(check.file));
  return FailedCheck{.position = {*name, check.line, check.column},
                     .message = std::move(check.message)};
}

void ChildParts::report_ended_child(std::size_t case_index, const platform::ChildEnd& end) {
  const EndingKind kind = end.crashed ? EndingKind::crash : EndingKind::exit;
  const std::string what = platform::child_end_text(end);
  const std::string_view name = run_.tests[case_index].name;
  errors_.write(ending_error_line(kind, what, name, {name}));
  stopped_at_a_failure_ = report_unfinished(run_.desk, run_.tests[case_index],
                                            ending_case_message(kind, what, name, true));
}

bool ChildParts::run(const std::vector<std::size_t>& again) {
  CrashGuard::continue_in_children();
  std::deque<Part> parts;
  std::vector<std::size_t> rest = again;
  for (std::size_t case_index = starts_.next(); case_index < run_.tests.size(); ++case_index) {
    if (runs_as_a_case(run_.options, run_.tests[case_index])) {
      rest.push_back(case_index);
    }
  }
  parts.push_back(Part{std::move(rest), run_.workers});
  // Cases whose start the run has reported and whose result it owes.
  std::vector<std::size_t> owed = again;
  // The first track of the timeline free for a child's workers.
  std::size_t track_base = run_.workers;

  while (!parts.empty() && !stopped_at_a_failure_) {
    const Part part = std::move(parts.front());
    parts.pop_front();
    if (part.case_indices.empty()) {
      continue;
    }
    std::vector<std::string_view> names;
    for (const std::size_t case_index : part.case_indices) {
      names.push_back(run_.tests[case_index].name);
    }
    PartEvents events(*this, part, track_base);
    track_base += part.workers;
    ChildOutcome outcome;
    try {
      ChildWatch watch{.interrupted = [this] {
        return stopped_at_a_failure_ || CrashGuard::interrupt_while_continuing().has_value();
      }};
      if (run_.guards.status != nullptr) {
        watch.between_reads = [this, &events] {
          const auto now = Clock::now();
          run_.guards.status->draw_if_due(now, [&] {
            RunProgress progress = run_.desk.progress();
            events.add_running(progress, now);
            return progress;
          });
        };
        // Through errors, which erases the line around it.
        watch.relayed_error = &errors_;
      }
      outcome = run_in_child(encode_order(part.workers, names), part.case_indices.size(), events,
                             run_.guards.child_output, run_.guards.error_output, watch);
    } catch (const std::system_error& error) {
      // No child to go on in: what started is owed a result, the rest is not run.
      errors_.write(std::string("error: the rest of the run could not be started: ") +
                    error.what() + "\n");
      for (const std::size_t case_index : owed) {
        report_unfinished(run_.desk, run_.tests[case_index],
                          "the test did not finish: the run could not go on");
      }
      return false;
    }
    run_.desk.flush_held_reports();
    std::vector<std::size_t> unfinished;
    std::vector<std::size_t> unstarted;
    for (std::size_t index = 0; index < part.case_indices.size(); ++index) {
      const std::size_t case_index = part.case_indices[index];
      if (events.is_done(index)) {
        std::erase(owed, case_index);
      } else if (events.is_started(index)) {
        unfinished.push_back(case_index);
      } else {
        unstarted.push_back(case_index);
      }
    }
    if (outcome.interrupted && stopped_at_a_failure_) {
      // --fail-fast: the cases the child still ran get no result of their own.
      for (const std::size_t case_index : unfinished) {
        std::erase(owed, case_index);
        run_.desk.take_not_run(run_.tests[case_index]);
      }
      for (const std::size_t case_index : owed) {
        run_.desk.take_not_run(run_.tests[case_index]);
      }
      return true;
    }
    if (outcome.interrupted) {
      std::vector<std::string_view> running;
      for (const std::size_t case_index : owed) {
        running.push_back(run_.tests[case_index].name);
      }
      for (const std::size_t case_index : unfinished) {
        running.push_back(run_.tests[case_index].name);
      }
      errors_.write(ending_error_line(EndingKind::interrupt,
                                      CrashGuard::interrupt_while_continuing().value_or("?"),
                                      std::nullopt, running));
      for (const std::size_t case_index : unfinished) {
        std::erase(owed, case_index);
        report_unfinished(run_.desk, run_.tests[case_index], "interrupted");
      }
      for (const std::size_t case_index : owed) {
        report_unfinished(run_.desk, run_.tests[case_index], "interrupted");
      }
      return false;
    }
    for (const std::size_t case_index : unfinished) {
      if (std::find(owed.begin(), owed.end(), case_index) == owed.end()) {
        owed.push_back(case_index);
      }
    }
    if (outcome.run_finished && unfinished.empty() && unstarted.empty()) {
      continue;
    }
    Part later{std::move(unstarted), part.workers};
    std::deque<Part> first;
    if (outcome.handed_back) {
      // The cases beside its ending finished there; those it reported started and never ran
      // go on with the rest. Without a culprit the ending failed the run itself.
      later.case_indices.insert(later.case_indices.begin(), unfinished.begin(), unfinished.end());
      if (!outcome.culprit_reported) {
        run_.desk.fail_outside_the_tests();
      }
    } else if (unfinished.size() == 1) {
      // Ended without a word (or alone): the one case running did it.
      std::erase(owed, unfinished.front());
      report_ended_child(unfinished.front(), outcome.end);
    } else if (!unfinished.empty()) {
      // Any of them may have done it: each runs again alone.
      for (const std::size_t case_index : unfinished) {
        first.push_back(Part{{case_index}, 1});
      }
    } else if (events.finished_count() == 0 && !later.case_indices.empty()) {
      // Ended before its first case started: it would again, so that case is taken for the
      // cause.
      const std::size_t case_index = later.case_indices.front();
      later.case_indices.erase(later.case_indices.begin());
      start_up_to(case_index);
      report_ended_child(case_index, outcome.end);
    }
    parts.push_front(std::move(later));
    for (auto part_first = first.rbegin(); part_first != first.rend(); ++part_first) {
      parts.push_front(std::move(*part_first));
    }
  }
  // Ignored cases after the last that ran.
  if (!starts_.at_end()) {
    start_up_to(run_.tests.size() - 1);
  }
  return true;
}

}  // namespace testrun
