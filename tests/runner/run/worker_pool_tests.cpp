// The worker pool: every case handed over comes back once, as the run of that case; one worker
// runs its cases in the order handed; a worker busy with a case holds no other case back once a
// thread is added; a run that ends early takes what finished and withdraws what waits; stop
// ends idle threads and leaves a case still running; the rings refuse more than they hold.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/internal_failure.hpp"
#include "row_check.hpp"
#include "run/case_runner.hpp"
#include "run/selection.hpp"
#include "run/worker_pool.hpp"
#include "testrun/table.hpp"

namespace {

using testrun::FinishedCase;
using testrun::WorkerPool;
using Clock = std::chrono::steady_clock;

constexpr std::string_view SOURCE = "tests/runner/run/worker_pool_tests.cpp";

// A place a case waits at until the test opens it, so that the test knows which worker is busy
// with what and for how long.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// One gate for each case of this file that holds a worker; the cases run at once on the
// runner's threads. Kept for the life of the process: a thread left with an abandoned case may
// pass its gate after the case of this file has ended.
enum GateNumber : std::size_t { BUSY_GATE, EARLY_END_GATE, STOP_GATE, GATE_COUNT };
Gate& gate(std::size_t number) {
  static auto* const gates = new Gate[GATE_COUNT];
  return gates[number];
}

// Opens the gate when the case of this file ends, a failed check included, so that no worker
// waits at it for ever.
struct OpenAtEnd {
  GateNumber number;
  ~OpenAtEnd() { gate(number).open(); }
};

void prints_its_case_index(std::size_t case_index) {
  std::cout << "case " << case_index;
}
void waits_at_gate(std::size_t number) {
  gate(number).pass();
}

// Names for the cases, for the life of the process, as a registry's are.
std::string_view case_name(std::size_t case_index) {
  static const auto* const names = [] {
    auto* made = new std::vector<std::string>;
    for (std::size_t i = 0; i < 1000; ++i) {
      made->push_back("case_" + std::to_string(i));
    }
    return made;
  }();
  return (*names)[case_index];
}

// count cases that print their case_index, but for the case_indices given, which wait at the gate.
std::shared_ptr<const testrun::Selection> cases_printing_their_case_index(
    std::size_t count, const std::vector<std::size_t>& gated = {}, GateNumber number = GATE_COUNT) {
  auto selection = std::make_shared<testrun::Selection>();
  for (std::size_t case_index = 0; case_index < count; ++case_index) {
    const bool waits = std::find(gated.begin(), gated.end(), case_index) != gated.end();
    selection->cleared.push_back(testrun::TestDescriptor{
        .name = case_name(case_index),
        .source_path = SOURCE,
        .kind = testrun::TestKind::unit,
        .function = waits ? testrun::IndexedBody{&waits_at_gate, number}
                          : testrun::IndexedBody{&prints_its_case_index, case_index}});
    selection->tests.push_back(&selection->cleared.back());
  }
  return selection;
}

testrun::CaseSettings settings(bool record_spans = false) {
  return testrun::CaseSettings{.measure_time = false, .record_spans = record_spans};
}

// Waits for count results and takes them, in the order they come.
std::vector<FinishedCase> collect(WorkerPool& pool, std::size_t count) {
  std::vector<FinishedCase> finished;
  while (finished.size() < count) {
    if (pool.wait_for_finished(std::nullopt)) {
      if (std::optional<FinishedCase> one = pool.take_one_finished()) {
        finished.push_back(std::move(*one));
      }
    }
  }
  return finished;
}

std::vector<std::size_t> case_indices_of(const std::vector<FinishedCase>& finished) {
  std::vector<std::size_t> case_indices;
  for (const FinishedCase& one : finished) {
    case_indices.push_back(one.case_index);
  }
  return case_indices;
}

// The case_indices whose result does not hold that case's own output.
std::vector<std::size_t> results_of_other_cases(const std::vector<FinishedCase>& finished) {
  std::vector<std::size_t> wrong;
  for (const FinishedCase& one : finished) {
    if (one.run.captured_output.joined() != "case " + std::to_string(one.case_index) ||
        one.run.body_end != testrun::BodyEnd::completed) {
      wrong.push_back(one.case_index);
    }
  }
  return wrong;
}

std::vector<std::size_t> counting(std::size_t count) {
  std::vector<std::size_t> case_indices(count);
  for (std::size_t case_index = 0; case_index < count; ++case_index) {
    case_indices[case_index] = case_index;
  }
  return case_indices;
}

}  // namespace

TESTRUN_CASE(every_case_handed_over_comes_back_once_as_its_own_run, testrun::timeout(60)) {
  struct Row {
    std::string label;
    std::size_t workers;
    std::size_t threads_asked;  // of provide_threads
    std::vector<std::size_t> handed;
    bool one_batch;  // all at once, else one by one as the rings have room
    std::size_t threads_expected;
  };
  const std::vector<Row> rows{
      {"one worker, in an order of its own", 1, 1, {3, 0, 4, 1, 2}, false, 1},
      {"three workers, ten cases at once", 3, 3, counting(10), true, 3},
      {"more workers than cases", 8, 8, counting(3), true, 3},
      {"more threads asked for than workers", 2, 5, counting(6), true, 2},
      {"a thousand cases through rings of fewer places, handed as places free", 4, 4,
       counting(1000), false, 4},
  };
  for (const Row& row : rows) {
    TESTRUN_INFO("row: ", row.label);
    WorkerPool pool(row.workers, settings(true),
                    cases_printing_their_case_index(row.handed.size()));
    TESTRUN_ASSERT(pool.provide_threads(row.threads_asked));
    std::vector<FinishedCase> finished;
    if (row.one_batch) {
      pool.hand_over(row.handed);
      finished = collect(pool, row.handed.size());
    } else {
      std::size_t next = 0;
      while (finished.size() < row.handed.size()) {
        while (next < row.handed.size() && pool.in_flight() < pool.capacity()) {
          pool.hand_over(row.handed[next++]);
        }
        std::vector<FinishedCase> one = collect(pool, 1);
        finished.push_back(std::move(one.front()));
      }
    }
    check_row(row.label + ": threads", pool.threads(), row.threads_expected);
    check_row(row.label + ": in flight at the end", pool.in_flight(), std::size_t{0});
    check_row(row.label + ": results of other cases", results_of_other_cases(finished),
              std::vector<std::size_t>{});
    std::vector<std::size_t> case_indices = case_indices_of(finished);
    if (row.workers == 1) {
      check_row(row.label + ": the order of the results", case_indices, row.handed);
    }
    std::sort(case_indices.begin(), case_indices.end());
    std::vector<std::size_t> handed = row.handed;
    std::sort(handed.begin(), handed.end());
    check_row(row.label + ": the case_indices that came back", case_indices, handed);
    std::vector<std::size_t> workers_out_of_range;
    for (const FinishedCase& one : finished) {
      if (!one.run.span.has_value() || one.run.span->worker < 1 ||
          one.run.span->worker > row.threads_expected ||
          one.run.span->ended < one.run.span->started) {
        workers_out_of_range.push_back(one.case_index);
      }
    }
    check_row(row.label + ": spans not of a worker of the pool", workers_out_of_range,
              std::vector<std::size_t>{});
    pool.stop();
    check_row(row.label + ": threads after stop", pool.threads(), std::size_t{0});
  }
}

TESTRUN_CASE(a_busy_worker_holds_back_no_case_once_a_thread_is_added, testrun::timeout(60)) {
  const OpenAtEnd open_at_end{BUSY_GATE};
  WorkerPool pool(2, settings(), cases_printing_their_case_index(3, {0}, BUSY_GATE));
  TESTRUN_ASSERT(pool.provide_threads(1));
  pool.hand_over(counting(3));
  gate(BUSY_GATE).wait_until_entered();

  TESTRUN_EXPECT_EQ(pool.running_case_indices(), std::vector<std::size_t>{0});
  TESTRUN_EXPECT(!pool.wait_for_finished(Clock::now() + std::chrono::milliseconds(20)));
  TESTRUN_EXPECT(!pool.take_one_finished().has_value());
  TESTRUN_EXPECT(!pool.name_thread_of(1, "case_1"));
  const Clock::time_point now = Clock::now();
  TESTRUN_EXPECT_EQ(pool.running_span(0, now).value_or(testrun::CaseSpan{}).worker, std::size_t{1});
  TESTRUN_EXPECT(!pool.running_span(1, now).has_value());

  // The cases behind the busy one wait: a thread is due once they have waited long enough.
  const std::optional<Clock::time_point> due = pool.add_thread_if_cases_wait(now);
  TESTRUN_ASSERT(due.has_value());
  TESTRUN_EXPECT(*due > now);
  TESTRUN_EXPECT(pool.add_thread_if_cases_wait(now + (*due - now) / 2) == due);
  TESTRUN_EXPECT_EQ(pool.threads(), std::size_t{1});
  // At the worker count, no thread is due any more.
  TESTRUN_EXPECT(!pool.add_thread_if_cases_wait(*due).has_value());
  TESTRUN_ASSERT_EQ(pool.threads(), std::size_t{2});

  std::vector<FinishedCase> behind = collect(pool, 2);
  TESTRUN_EXPECT_EQ(case_indices_of(behind), (std::vector<std::size_t>{1, 2}));
  TESTRUN_EXPECT_EQ(results_of_other_cases(behind), std::vector<std::size_t>{});
  TESTRUN_EXPECT_EQ(pool.running_case_indices(), std::vector<std::size_t>{0});

  gate(BUSY_GATE).open();
  TESTRUN_EXPECT_EQ(case_indices_of(collect(pool, 1)), std::vector<std::size_t>{0});
  TESTRUN_EXPECT(pool.running_case_indices().empty());
  TESTRUN_EXPECT(!pool.add_thread_if_cases_wait(Clock::now()).has_value());
  TESTRUN_EXPECT_EQ(pool.in_flight(), std::size_t{0});
}

TESTRUN_CASE(a_run_ending_early_takes_what_finished_and_withdraws_what_waits,
             testrun::timeout(60)) {
  const OpenAtEnd open_at_end{EARLY_END_GATE};
  WorkerPool pool(1, settings(), cases_printing_their_case_index(7, {4}, EARLY_END_GATE));
  TESTRUN_ASSERT(pool.provide_threads(1));
  pool.hand_over(std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6});
  // The one worker has put out the results of the cases before the one it is held in.
  gate(EARLY_END_GATE).wait_until_entered();

  const std::vector<FinishedCase> finished = pool.take_finished();
  TESTRUN_EXPECT_EQ(case_indices_of(finished), (std::vector<std::size_t>{0, 1, 2, 3}));
  TESTRUN_EXPECT_EQ(results_of_other_cases(finished), std::vector<std::size_t>{});
  TESTRUN_EXPECT(pool.take_finished().empty());
  TESTRUN_EXPECT_EQ(pool.running_case_indices(), std::vector<std::size_t>{4});
  TESTRUN_EXPECT_EQ(pool.withdraw_waiting(), (std::vector<std::size_t>{5, 6}));
  TESTRUN_EXPECT(pool.withdraw_waiting().empty());

  gate(EARLY_END_GATE).open();
  TESTRUN_EXPECT_EQ(case_indices_of(collect(pool, 1)), std::vector<std::size_t>{4});
  // The withdrawn cases never start, and stay counted among those handed over.
  TESTRUN_EXPECT(!pool.wait_for_finished(Clock::now() + std::chrono::milliseconds(50)));
  TESTRUN_EXPECT(pool.running_case_indices().empty());
  TESTRUN_EXPECT_EQ(pool.in_flight(), std::size_t{2});
}

TESTRUN_CASE(stop_ends_idle_threads_and_leaves_a_case_still_running, testrun::timeout(60)) {
  {
    WorkerPool pool(3, settings(), cases_printing_their_case_index(3));
    TESTRUN_ASSERT(pool.provide_threads(3));
    pool.hand_over(counting(3));
    collect(pool, 3);
    // Long enough for the idle workers to go from watching for a case to sleeping.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool.stop();
    TESTRUN_EXPECT_EQ(pool.threads(), std::size_t{0});
    pool.stop();
  }
  {
    const OpenAtEnd open_at_end{STOP_GATE};
    WorkerPool pool(2, settings(), cases_printing_their_case_index(2, {0}, STOP_GATE));
    TESTRUN_ASSERT(pool.provide_threads(2));
    pool.hand_over(counting(2));
    gate(STOP_GATE).wait_until_entered();
    TESTRUN_EXPECT_EQ(case_indices_of(collect(pool, 1)), std::vector<std::size_t>{1});
    // The case at the gate was abandoned: stop returns without waiting for it.
    pool.stop();
    TESTRUN_EXPECT_EQ(pool.threads(), std::size_t{0});
  }
  {
    // A pool that started no thread.
    WorkerPool pool(4, settings(), cases_printing_their_case_index(2));
    pool.stop();
  }
}

TESTRUN_CASE(the_rings_hold_a_place_for_each_worker_and_refuse_more) {
  struct Row {
    std::string label;
    std::size_t workers;
    std::size_t cases;
    std::size_t capacity;
  };
  const std::vector<Row> rows{
      {"fewer workers and cases than the least capacity", 4, 5, WorkerPool::LEAST_CAPACITY},
      {"a place for each worker", 300, 1000, 300},
      {"a place for each case, when there are fewer", 1000, 300, 300},
  };
  for (const Row& row : rows) {
    WorkerPool pool(row.workers, settings(), cases_printing_their_case_index(row.cases));
    check_row(row.label, pool.capacity(), row.capacity);
  }

  // No thread takes the cases, so they stay where they were handed.
  WorkerPool pool(4, settings(), cases_printing_their_case_index(WorkerPool::LEAST_CAPACITY + 1));
  const std::vector<std::size_t> all = counting(WorkerPool::LEAST_CAPACITY + 1);
  pool.hand_over(std::span(all).first(WorkerPool::LEAST_CAPACITY - 2));
  const auto refusal = [&](std::span<const std::size_t> case_indices) -> std::string {
    try {
      pool.hand_over(case_indices);
    } catch (const testrun::InternalFailure& failure) {
      return failure.message;
    }
    return "handed over";
  };
  const std::string refused = "more cases handed to the worker threads than they can hold";
  TESTRUN_EXPECT_EQ(refusal(std::span(all).last(3)), refused);
  TESTRUN_EXPECT_EQ(pool.in_flight(), WorkerPool::LEAST_CAPACITY - 2);
  TESTRUN_EXPECT_EQ(refusal(std::span(all).subspan(WorkerPool::LEAST_CAPACITY - 2, 2)),
                    "handed over");
  TESTRUN_EXPECT_EQ(refusal(std::span(all).last(1)), refused);
  const std::vector<std::size_t> withdrawn = pool.withdraw_waiting();
  TESTRUN_EXPECT_EQ(withdrawn, counting(WorkerPool::LEAST_CAPACITY));
}
