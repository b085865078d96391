// Worker threads that run one case at a time each and hand the results back to the main thread
// in the order the cases finish.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "run/case_runner.hpp"
#include "testrun/table.hpp"

namespace testrun {

struct Job {
  std::size_t slot = 0;
  // A copy: a case abandoned under --fail-fast may outlive the run's list of cases.
  TestDescriptor test;
  CaseSettings settings;
};

struct FinishedCase {
  std::size_t slot = 0;
  CaseRun run;
};

// Worker threads that each run one case at a time and hand the results back in the order the
// cases finish. Threads are created as cases need them, up to the worker count.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Joins the threads; cases still running were abandoned (--fail-fast, or an error ended the
  // run), and their threads are left to end with the process.
  ~WorkerPool();

  // Hands the case to a worker thread. Returns false when the platform would not create
  // another thread for now, in which case the caller runs the case itself.
  bool start(Job job);

  // The next finished case, waiting for it until the deadline when there is one; nothing when
  // the deadline passed first.
  std::optional<FinishedCase> next_finished(
      std::optional<std::chrono::steady_clock::time_point> deadline);

  // The cases that have finished but were not yet collected, in the order they finished, for a
  // run that ends early. Waits at most patience for the pool's lock, which a worker stopped by a
  // crash could hold for ever; nothing when it cannot have it.
  std::vector<FinishedCase> take_finished(std::chrono::milliseconds patience);

 private:
  struct Shared;
  static void work(Shared& shared);

  std::size_t max_threads_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
  std::size_t in_flight_ = 0;  // handed to a worker and not yet collected
};

}  // namespace testrun
