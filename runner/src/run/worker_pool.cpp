#include "run/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "base/internal_failure.hpp"
#include "capture/descriptor_capture.hpp"
#include "platform/platform.hpp"
#include "run/case_thread.hpp"
#include "run/wait_spot.hpp"

namespace testrun {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t NO_SLOT = SIZE_MAX;

// One finished case in the ring of results. Only the worker that reserved the place writes it,
// and only the thread that collects it reads it, each while the flag says so.
struct ResultPlace {
  std::atomic<bool> ready{false};
  FinishedCase finished;
};

}  // namespace

struct WorkerPool::Worker {
  explicit Worker(std::size_t worker_number) : number(worker_number) {}
  const std::size_t number;  // from 1, in the order the threads started
  std::atomic<std::size_t> running_case_index{NO_SLOT};
  // When the case in running_case_index began, as steady-clock ticks; kept only while spans are
  // recorded, for a run that ends while the case runs.
  std::atomic<Clock::rep> running_since{0};
  // Where workers do not take each case's name as it starts: the thread's number in the
  // system; the file through which the runner's thread names it (name_thread_of), opened there
  // at the first naming; whether it named it for the case now running; and the name the thread
  // started with, which it takes back after that case. The lock keeps a naming and the worker's
  // taking its name back apart, and the file open while it is used. A worker whose file could
  // not be opened takes each case's name as it starts from then on.
  std::atomic<int> system_thread_id{0};
  std::mutex naming;
  std::optional<platform::ThreadNameFile> name_file;
  std::atomic<bool> named{false};
  std::atomic<bool> names_itself{false};
  std::string first_name;
};

// The counters only grow. Cases handed over: handed; taken by a worker: claimed; finished (a
// place reserved in the ring of results): finished; collected by the main thread: collected.
// handed - collected <= places keeps every place of both rings free before its reuse.
struct WorkerPool::Shared {
  Shared(CaseSettings case_settings, std::shared_ptr<const Selection> selection,
         std::size_t ring_places)
      : settings(std::move(case_settings)),
        tests(std::move(selection)),
        places(ring_places),
        cases(std::make_unique<std::atomic<std::size_t>[]>(ring_places)),
        results(std::make_unique<ResultPlace[]>(ring_places)) {}

  const CaseSettings settings;
  const CaseSettings settings_naming_each_case = [this] {
    CaseSettings naming = settings;
    naming.name_system_thread = true;
    return naming;
  }();
  const std::shared_ptr<const Selection> tests;
  const std::size_t places;                      // in each ring
  std::vector<std::unique_ptr<Worker>> workers;  // grown by the main thread only
  const std::unique_ptr<std::atomic<std::size_t>[]> cases;
  const std::unique_ptr<ResultPlace[]> results;
  std::atomic<std::uint64_t> handed{0};
  std::atomic<std::uint64_t> claimed{0};
  std::atomic<std::uint64_t> finished{0};
  std::atomic<std::uint64_t> collected{0};
  std::atomic<bool> stopping{false};
  WaitSpot case_waiting;  // workers wait here for a case
  WaitSpot result_ready;  // the main thread waits here for a result
};

namespace {

// With more worker threads than cases, every case may be running at once, but never more.
std::size_t ring_places(std::size_t max_threads, std::size_t cases) {
  return std::max(WorkerPool::LEAST_CAPACITY, std::min(max_threads, cases));
}

}  // namespace

WorkerPool::WorkerPool(std::size_t max_threads, CaseSettings settings,
                       std::shared_ptr<const Selection> tests)
    : max_threads_(std::min(max_threads, std::max<std::size_t>(tests->size(), 1))) {
  const std::size_t places = ring_places(max_threads, tests->size());
  shared_ = std::make_shared<Shared>(std::move(settings), std::move(tests), places);
}

WorkerPool::~WorkerPool() {
  stop();
}

void WorkerPool::stop() {
  shared_->stopping.store(true);
  shared_->case_waiting.wake();
  // Cases still running or waiting were abandoned (--fail-fast, or an error ended the run);
  // their threads are left to end with the process.
  const bool abandoned = in_flight() > 0;
  for (std::thread& thread : threads_) {
    if (abandoned) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  threads_.clear();
}

bool WorkerPool::provide_threads(std::size_t cases) {
  while (threads_.size() < cases && threads_.size() < max_threads_) {
    shared_->workers.push_back(std::make_unique<Worker>(shared_->workers.size() + 1));
    Worker& worker = *shared_->workers.back();
    try {
      threads_.emplace_back([shared = shared_, &worker] { work(*shared, worker); });
    } catch (const std::system_error& error) {
      shared_->workers.pop_back();
      if (error.code() == std::errc::resource_unavailable_try_again) {
        return false;
      }
      throw InternalFailure{"failed to spawn thread to run test: " + error.code().message() +
                            " (os error " + std::to_string(error.code().value()) + ")"};
    }
  }
  return true;
}

std::optional<Clock::time_point> WorkerPool::add_thread_if_cases_wait(Clock::time_point now) {
  if (threads_.empty() || threads_.size() >= max_threads_) {
    wait_watch_.reset();
    return std::nullopt;
  }
  const Shared& shared = *shared_;
  const std::uint64_t claimed = shared.claimed.load();
  if (wait_watch_.has_value() && claimed < wait_watch_->handed) {
    const auto due = wait_watch_->since + CASE_WAITS_AT_MOST;
    if (now < due) {
      return due;
    }
    provide_threads(threads_.size() + 1);
    wait_watch_.reset();
    if (threads_.size() >= max_threads_) {
      return std::nullopt;
    }
  }
  const std::uint64_t handed = shared.handed.load();
  if (claimed >= handed) {
    wait_watch_.reset();
    return std::nullopt;
  }
  if (!wait_watch_.has_value() || claimed >= wait_watch_->handed) {
    wait_watch_ = WaitWatch{.since = now, .handed = handed};
  }
  return wait_watch_->since + CASE_WAITS_AT_MOST;
}

void WorkerPool::hand_over(std::size_t case_index) {
  hand_over(std::span(&case_index, 1));
}

void WorkerPool::hand_over(std::span<const std::size_t> case_indices) {
  Shared& shared = *shared_;
  if (in_flight() + case_indices.size() > shared.places) {
    throw InternalFailure{"more cases handed to the worker threads than they can hold"};
  }
  const std::uint64_t first = shared.handed.load();
  for (std::size_t i = 0; i < case_indices.size(); ++i) {
    shared.cases[(first + i) % shared.places].store(case_indices[i], std::memory_order_relaxed);
  }
  shared.handed.store(first + case_indices.size());
  shared.case_waiting.wake();
}

std::size_t WorkerPool::in_flight() const {
  return static_cast<std::size_t>(shared_->handed.load() - shared_->collected.load());
}

std::size_t WorkerPool::capacity() const {
  return shared_->places;
}

namespace {

// Collects the oldest result when it is there; whichever thread wins the counter takes it.
std::optional<FinishedCase> collect(WorkerPool::Shared& shared) {
  std::uint64_t place = shared.collected.load();
  ResultPlace& result = shared.results[place % shared.places];
  if (!result.ready.load() || !shared.collected.compare_exchange_strong(place, place + 1)) {
    return std::nullopt;
  }
  // Moved from, the place holds nothing to free: the worker that reuses it assigns over it.
  FinishedCase finished = std::move(result.finished);
  result.ready.store(false);
  return finished;
}

}  // namespace

namespace {

// Takes the next case handed over, when there is one.
std::optional<std::size_t> claim_case(WorkerPool::Shared& shared);

}  // namespace

void WorkerPool::work(Shared& shared, Worker& worker) {
  prepare_case_thread();
  if (!shared.settings.name_system_thread) {
    worker.system_thread_id.store(platform::current_system_thread_id(), std::memory_order_relaxed);
  }
  struct Finish {
    Worker& worker;
    ~Finish() {
      const std::lock_guard lock(worker.naming);
      if (worker.name_file.has_value()) {
        platform::close_thread_name_file(*worker.name_file);
        worker.name_file.reset();
      }
      finish_case_thread();
    }
  } finish{worker};
  const auto has_case = [&] {
    return shared.claimed.load() < shared.handed.load() || shared.stopping.load();
  };
  // A case taken while the one before it ends begins at that moment at the descriptors.
  std::optional<std::size_t> following;
  Clock::time_point following_since;  // when the case before it ended
  const std::function<std::optional<NextCase>()> take_next = [&]() -> std::optional<NextCase> {
    following = claim_case(shared);
    if (!following.has_value()) {
      return std::nullopt;
    }
    return NextCase{*following, (*shared.tests)[*following].name};
  };
  for (;;) {
    bool begun = following.has_value();
    std::optional<std::size_t> case_index = std::exchange(following, std::nullopt);
    while (!case_index.has_value()) {
      shared.case_waiting.wait(has_case);
      if (shared.stopping.load()) {
        return;
      }
      case_index = claim_case(shared);
      begun = false;
    }
    // A case taken as the one before ended began when that one ended: one clock read serves
    // both.
    Clock::time_point started;
    if (shared.settings.record_spans) {
      started = begun ? following_since : Clock::now();
      // Published by the store of running_case_index after it.
      worker.running_since.store(started.time_since_epoch().count(), std::memory_order_relaxed);
    }
    worker.running_case_index.store(*case_index);
    const CaseSettings& settings = worker.names_itself.load(std::memory_order_relaxed)
                                       ? shared.settings_naming_each_case
                                       : shared.settings;
    CaseRun run = run_case((*shared.tests)[*case_index], settings, *case_index,
                           CaseEdges{.begun = begun, .take_next = &take_next});
    if (shared.settings.record_spans) {
      following_since = Clock::now();
      run.span = CaseSpan{worker.number, started, following_since};
    }
    ResultPlace& result = shared.results[shared.finished.fetch_add(1) % shared.places];
    result.finished = FinishedCase{*case_index, std::move(run)};
    result.ready.store(true);
    if (shared.settings.record_spans && following.has_value()) {
      // The next case's start, once the result of this one is out.
      worker.running_since.store(following_since.time_since_epoch().count(),
                                 std::memory_order_relaxed);
    }
    worker.running_case_index.store(following.value_or(NO_SLOT));
    // After that store, which a naming looks at again once it has said so: a naming either sees
    // that the case ended or is seen here, and then ends before the old name is taken back.
    if (worker.named.load()) {
      const std::lock_guard lock(worker.naming);
      if (worker.named.load()) {
        platform::set_current_thread_name(worker.first_name);
        worker.named.store(false);
      }
    }
    const bool many_waiting = shared.finished.load() - shared.collected.load() >= shared.places / 2;
    if (many_waiting || shared.claimed.load() >= shared.handed.load()) {
      shared.result_ready.wake();
    }
  }
}

namespace {

std::optional<std::size_t> claim_case(WorkerPool::Shared& shared) {
  std::uint64_t place = shared.claimed.load();
  while (place < shared.handed.load()) {
    // Read before the claim: once the claim is made, other workers may finish enough cases for
    // the main thread to hand a new case over in this place of the ring. Before it, the place
    // cannot be reused, since every result comes from a case already claimed.
    const std::size_t case_index =
        shared.cases[place % shared.places].load(std::memory_order_relaxed);
    if (shared.claimed.compare_exchange_weak(place, place + 1)) {
      return case_index;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FinishedCase> WorkerPool::take_one_finished() {
  return collect(*shared_);
}

bool WorkerPool::wait_for_finished(std::optional<Clock::time_point> deadline) {
  Shared& shared = *shared_;
  const auto has_result = [&] {
    return shared.results[shared.collected.load() % shared.places].ready.load();
  };
  for (;;) {
    if (has_result()) {
      return true;
    }
    // With cases waiting for the workers, results come on their own; with none, the workers
    // wait for this thread, which watches for the result to hand over the next case at once.
    const bool workers_busy = shared.claimed.load() < shared.handed.load();
    auto wake_at = deadline;
    if (workers_busy) {
      const auto look_again = Clock::now() + COLLECT_AT_LEAST_EVERY;
      if (!wake_at.has_value() || look_again < *wake_at) {
        wake_at = look_again;
      }
    }
    if (!shared.result_ready.wait(has_result, wake_at, !workers_busy) && deadline.has_value() &&
        Clock::now() >= *deadline) {
      return false;
    }
  }
}

bool WorkerPool::open_name_file(Worker& worker) {
  // Opened while no case edge puts the capture's pipe back on a standard descriptor that a case
  // closed, where the file may stand for a moment.
  std::unique_lock<std::mutex> descriptors_held;
  if (shared_->settings.descriptors != nullptr) {
    descriptors_held = shared_->settings.descriptors->hold_descriptors();
  }
  worker.name_file =
      platform::open_thread_name_file(worker.system_thread_id.load(std::memory_order_relaxed));
  descriptors_held = {};
  if (!worker.name_file.has_value()) {
    worker.names_itself.store(true, std::memory_order_relaxed);
    return false;
  }
  // The name it has at its first naming, which is the one it started with unless its first
  // case long enough to be named named its thread itself (that case's name then stands in).
  worker.first_name = platform::thread_name(*worker.name_file);
  return true;
}

bool WorkerPool::name_thread_of(std::size_t case_index, std::string_view name) {
  for (const std::unique_ptr<Worker>& worker : shared_->workers) {
    if (worker->running_case_index.load() != case_index) {
      continue;
    }
    const std::lock_guard lock(worker->naming);
    if (worker->names_itself.load(std::memory_order_relaxed) ||
        (!worker->name_file.has_value() && !open_name_file(*worker))) {
      return true;
    }
    // Said before the case is looked at again: should it end meanwhile, either this sees it or
    // its worker sees the naming and takes its own name back after it.
    worker->named.store(true);
    if (worker->running_case_index.load() != case_index) {
      worker->named.store(false);
      return true;
    }
    // A case that named its thread itself keeps that name; either way the worker takes its
    // first name back after the case, for the cases after it.
    platform::rename_thread(*worker->name_file, worker->first_name, name);
    return true;
  }
  return false;
}

std::vector<FinishedCase> WorkerPool::take_finished() {
  std::vector<FinishedCase> results;
  while (std::optional<FinishedCase> finished = collect(*shared_)) {
    results.push_back(std::move(*finished));
  }
  return results;
}

std::vector<std::size_t> WorkerPool::withdraw_waiting() {
  Shared& shared = *shared_;
  const std::uint64_t handed = shared.handed.load();
  std::uint64_t place = shared.claimed.load();
  // Claimed as a worker claims one, all at once: a worker's claim after this finds none.
  while (place < handed && !shared.claimed.compare_exchange_weak(place, handed)) {
  }
  std::vector<std::size_t> case_indices;
  for (; place < handed; ++place) {
    case_indices.push_back(shared.cases[place % shared.places].load(std::memory_order_relaxed));
  }
  return case_indices;
}

std::optional<CaseSpan> WorkerPool::running_span(std::size_t case_index,
                                                 Clock::time_point now) const {
  for (const std::unique_ptr<Worker>& worker : shared_->workers) {
    if (worker->running_case_index.load() == case_index) {
      const Clock::time_point since(
          Clock::duration(worker->running_since.load(std::memory_order_relaxed)));
      return CaseSpan{worker->number, since, now};
    }
  }
  return std::nullopt;
}

std::vector<std::size_t> WorkerPool::running_case_indices() const {
  std::vector<std::size_t> case_indices;
  for (const std::unique_ptr<Worker>& worker : shared_->workers) {
    const std::size_t case_index = worker->running_case_index.load();
    if (case_index != NO_SLOT) {
      case_indices.push_back(case_index);
    }
  }
  return case_indices;
}

}  // namespace testrun
