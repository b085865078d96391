#include "run/worker_pool.hpp"

#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "run/crash_guard.hpp"
#include "run/internal_failure.hpp"

namespace testrun {

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto SPIN_BEFORE_SLEEPING = std::chrono::microseconds(50);

// Waking a sleeping thread costs far more than a short case takes to run, so a thread about
// to wait first watches the queue for a moment; only then does it sleep on the condition.
void spin_until_nonzero(const std::atomic<std::size_t>& count) {
  const auto give_up = Clock::now() + SPIN_BEFORE_SLEEPING;
  while (count.load(std::memory_order_acquire) == 0 && Clock::now() < give_up) {
  }
}

}  // namespace

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable job_ready;
  std::condition_variable finished_ready;
  std::deque<Job> jobs;
  std::deque<FinishedCase> finished;
  bool stopping = false;
  // The sizes of the two queues, readable without the lock, for the short spin below.
  std::atomic<std::size_t> jobs_waiting{0};
  std::atomic<std::size_t> results_waiting{0};
};

WorkerPool::WorkerPool(std::size_t max_threads)
    : max_threads_(max_threads), shared_(std::make_shared<Shared>()) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->job_ready.notify_all();
  // Cases still running were abandoned (--fail-fast, or an error ended the run); their
  // threads are left to end with the process.
  const bool abandoned = in_flight_ > 0;
  for (std::thread& thread : threads_) {
    if (abandoned) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

bool WorkerPool::start(Job job) {
  if (in_flight_ >= threads_.size()) {
    if (threads_.size() >= max_threads_) {
      throw InternalFailure{"more cases started than there are worker threads"};
    }
    try {
      threads_.emplace_back([shared = shared_] { work(*shared); });
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::resource_unavailable_try_again) {
        return false;
      }
      throw InternalFailure{"failed to spawn thread to run test: " + error.code().message() +
                            " (os error " + std::to_string(error.code().value()) + ")"};
    }
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    shared_->jobs_waiting.store(shared_->jobs.size(), std::memory_order_release);
  }
  shared_->job_ready.notify_one();
  ++in_flight_;
  return true;
}

std::optional<FinishedCase> WorkerPool::next_finished(std::optional<Clock::time_point> deadline) {
  spin_until_nonzero(shared_->results_waiting);
  std::unique_lock lock(shared_->mutex);
  const auto has_result = [this] { return !shared_->finished.empty(); };
  if (deadline.has_value()) {
    if (!shared_->finished_ready.wait_until(lock, *deadline, has_result)) {
      return std::nullopt;
    }
  } else {
    shared_->finished_ready.wait(lock, has_result);
  }
  FinishedCase finished = std::move(shared_->finished.front());
  shared_->finished.pop_front();
  shared_->results_waiting.store(shared_->finished.size(), std::memory_order_release);
  --in_flight_;
  return finished;
}

std::vector<FinishedCase> WorkerPool::take_finished(std::chrono::milliseconds patience) {
  std::unique_lock lock(shared_->mutex, std::defer_lock);
  const auto give_up = Clock::now() + patience;
  while (!lock.try_lock()) {
    if (Clock::now() >= give_up) {
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<FinishedCase> finished(std::make_move_iterator(shared_->finished.begin()),
                                     std::make_move_iterator(shared_->finished.end()));
  shared_->finished.clear();
  shared_->results_waiting.store(0, std::memory_order_release);
  in_flight_ -= finished.size();
  return finished;
}

void WorkerPool::work(Shared& shared) {
  prepare_case_thread();
  struct Finish {
    ~Finish() { finish_case_thread(); }
  } finish;
  for (;;) {
    Job job;
    spin_until_nonzero(shared.jobs_waiting);
    {
      std::unique_lock lock(shared.mutex);
      shared.job_ready.wait(lock, [&] { return shared.stopping || !shared.jobs.empty(); });
      if (shared.jobs.empty()) {
        return;
      }
      job = std::move(shared.jobs.front());
      shared.jobs.pop_front();
      shared.jobs_waiting.store(shared.jobs.size(), std::memory_order_release);
    }
    CaseRun run = run_case(job.test, job.settings, job.slot);
    {
      std::lock_guard lock(shared.mutex);
      shared.finished.push_back(FinishedCase{job.slot, std::move(run)});
      shared.results_waiting.store(shared.finished.size(), std::memory_order_release);
    }
    shared.finished_ready.notify_one();
  }
}

}  // namespace testrun
