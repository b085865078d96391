// Worker threads that run the cases handed to them, in the order handed, one case at a time
// each, and hand the results back to the main thread in the order the cases finish.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run/case_runner.hpp"
#include "run/selection.hpp"
#include "testrun/table.hpp"

namespace testrun {

struct FinishedCase {
  std::size_t case_index = 0;
  CaseRun run;
};

// Cases go to the workers through a ring of case numbers and come back through a ring of
// results, so that neither side waits for the other while there is work: a worker takes the
// next case as soon as it is free, and the main thread may hand over cases before it reports
// their start, as many as the rings hold (capacity()). A side that finds nothing to do watches for
// a moment and only then sleeps; the other side makes a system call to wake it only then, and only
// when it has to (see COLLECT_AT_LEAST_EVERY).
class WorkerPool {
 public:
  // The rings hold a case for each worker thread, or for each case of the run when there are
  // fewer, and at least this many: room for the main thread to hand cases over ahead of the
  // reports however few threads run them.
  static constexpr std::size_t LEAST_CAPACITY = 256;
  // While the workers have cases to go on with, the main thread collects results in batches:
  // a worker wakes it when half the ring holds results or when it runs out of cases, and it
  // looks by itself after this long, so that a result is never left for longer.
  static constexpr std::chrono::milliseconds COLLECT_AT_LEAST_EVERY{1};
  // A thread beyond the first starts only once a case has waited this long for a worker:
  // starting one costs longer than a few short cases take on the thread already there.
  static constexpr std::chrono::microseconds CASE_WAITS_AT_MOST{500};

  // max_threads: the worker count, which may exceed the number of cases; no more threads than
  // cases are ever started. tests: the run's cases, which the workers read by their case index;
  // shared because a case abandoned under --fail-fast may outlive the run.
  WorkerPool(std::size_t max_threads, CaseSettings settings,
             std::shared_ptr<const Selection> tests);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Lets the threads end, as stop() does.
  ~WorkerPool();

  // Lets the threads end and waits for them; cases still running or waiting were abandoned
  // (--fail-fast, or an error ended the run), and their threads are left to end with the
  // process. Hands over nothing after.
  void stop();

  // Starts threads until there is one for each of cases running at once, up to the worker
  // count. Returns false when the platform would not give one for now (the caller then runs
  // the case itself). Throws InternalFailure when the system refuses otherwise.
  bool provide_threads(std::size_t cases);
  std::size_t threads() const { return threads_.size(); }
  // Starts one more thread, up to the worker count, when a case handed over at an earlier call
  // has waited CASE_WAITS_AT_MOST since then and is still waiting. Returns when to call again,
  // if there is a reason to. A thread the platform will not give is tried again later.
  std::optional<std::chrono::steady_clock::time_point> add_thread_if_cases_wait(
      std::chrono::steady_clock::time_point now);

  // Hands the case at case_index to the workers; the next free worker starts it. At most capacity()
  // cases may be handed over and not collected.
  void hand_over(std::size_t case_index);
  // The same for several cases at once, with one wake-up of the sleeping workers for all.
  void hand_over(std::span<const std::size_t> case_indices);
  std::size_t in_flight() const;
  // Cases handed over and not yet collected, at most: never fewer than the cases the run may
  // have started at once.
  std::size_t capacity() const;

  // Waits until a finished case can be taken, or the deadline passes when there is one; returns
  // whether one can be taken. Takes nothing: the caller takes it once it holds the reports, so
  // that a run ending meanwhile on another thread finds the result still here.
  bool wait_for_finished(std::optional<std::chrono::steady_clock::time_point> deadline);
  // The oldest finished case, when there is one.
  std::optional<FinishedCase> take_one_finished();

  // For a run that ends early, on another thread than the main one: the cases that have
  // finished but were not collected, in the order they finished, and the case_indices of the cases
  // running on a worker now. Neither waits: a worker stopped by a crash holds nothing here.
  std::vector<FinishedCase> take_finished();
  std::vector<std::size_t> running_case_indices() const;
  // For such a run: takes back every case handed over that no worker has taken yet, so that
  // none of them starts from now on, and returns their case indices in the order handed. Every case
  // handed before them has been taken by a worker: it runs, or has finished.
  std::vector<std::size_t> withdraw_waiting();
  // Gives the thread running the case at case_index the case's name (a case that has run a while,
  // when threads do not take each case's name as it starts); false when no worker runs it yet.
  bool name_thread_of(std::size_t case_index, std::string_view name);
  // For such a run, when spans are recorded: the worker running the case at case_index and when it
  // began it, ended now; none when no worker runs it.
  std::optional<CaseSpan> running_span(std::size_t case_index,
                                       std::chrono::steady_clock::time_point now) const;

  struct Shared;
  struct Worker;

 private:
  static void work(Shared& shared, Worker& worker);
  // On the runner's thread, with the worker's naming lock held.
  bool open_name_file(Worker& worker);

  // Cases handed over before a moment: the ones add_thread_if_cases_wait watches.
  struct WaitWatch {
    std::chrono::steady_clock::time_point since;
    std::uint64_t handed = 0;
  };

  std::size_t max_threads_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
  std::optional<WaitWatch> wait_watch_;
};

}  // namespace testrun
