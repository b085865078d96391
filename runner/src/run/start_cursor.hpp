// The cases whose start a run has reported, in start order: every case before next(). The
// scheduler moves it on as it starts cases, and the recovery after an ending as the rest of the
// run goes on in child processes.
#pragma once

#include <cstddef>
#include <span>

#include "cli/options.hpp"
#include "run/case_runner.hpp"
#include "run/result_desk.hpp"
#include "run/selection.hpp"
#include "testrun/table.hpp"

namespace testrun {

// Whether the case runs at all: not ignored, and a test only when tests run (a benchmark runs
// under --bench alone).
inline bool runs_as_a_case(const RunOptions& options, const TestDescriptor& test) {
  return !test.ignore && (options.run_tests || is_benchmark(test));
}

class StartCursor {
 public:
  StartCursor(const RunOptions& options, const Selection& tests, ResultDesk& desk)
      : options_(options), tests_(tests), desk_(desk) {}

  std::size_t next() const { return next_; }
  bool at_end() const { return next_ >= tests_.size(); }
  // The next case, whose start the caller reports; moves on past it.
  std::size_t take() { return next_++; }

  // Reports the start of each case up to case_index whose start is not reported yet, as the run
  // would have: an ignored case with its result, the others as running (told to
  // running(case_index)).
  template <typename Running>
  void start_up_to(std::size_t case_index, Running&& running) {
    while (next_ <= case_index) {
      const std::size_t current = next_++;
      const TestDescriptor& test = tests_[current];
      desk_.case_started(test);
      if (!runs_as_a_case(options_, test)) {
        desk_.take_ignored(test);
        continue;
      }
      running(current);
    }
  }

  // The cases from next() on, which never started, counted as not run.
  void count_the_rest_as_not_run() {
    desk_.count_never_started(std::span(tests_.tests).subspan(next_));
  }

 private:
  const RunOptions& options_;
  const Selection& tests_;
  ResultDesk& desk_;
  std::size_t next_ = 0;
};

}  // namespace testrun
