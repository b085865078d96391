// The run as its reporter sees it: which events come in which order, what each case's captured
// output holds, and how the cases' threads are named. Each case here runs a small table of
// inner cases through the run and records the events.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "recovery/guarded_run.hpp"
#include "reports/failure_report.hpp"
#include "reports/reporter.hpp"
#include "row_check.hpp"
#include "run/case_runner.hpp"
#include "testrun/bencher.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/table.hpp"

namespace {

using testrun::TestDescriptor;

// Writes every event as one line of text.
class RecordingReporter final : public testrun::Reporter {
 public:
  std::vector<std::string> events;
  // Whole results are copied, so that output and times can be looked up after the run, which the
  // event lines leave out.
  std::vector<testrun::CaseResult> results;

  // The runs below expect no discovery events. Writing them down makes one that comes unasked show
  // up as an extra line.
  void discovery_start() override { events.emplace_back("discovery_start"); }
  void test_discovered(const TestDescriptor& test, std::string_view kind_word) override {
    events.push_back("discovered " + std::string(test.name) + " " + std::string(kind_word));
  }
  void discovery_finish(const testrun::ListTally&) override {
    events.emplace_back("discovery_finish");
  }
  void run_start(std::size_t test_count, std::optional<std::uint64_t> seed) override {
    // The seed is written only when there is one, so a plain "run_start 4" also states that the
    // run had no seed.
    events.push_back("run_start " + std::to_string(test_count) +
                     (seed.has_value() ? " seed " + std::to_string(*seed) : ""));
  }
  void test_start(const TestDescriptor& test) override {
    events.push_back("start " + std::string(test.name));
  }
  void test_timeout(const TestDescriptor& test) override {
    events.push_back("timeout " + std::string(test.name));
  }
  void test_result(const testrun::CaseResult& result, const testrun::RunTally& tally) override {
    static constexpr std::string_view WORDS[] = {"ok", "failed", "failed with message", "ignored",
                                                 "time limit"};
    // "tally had" is the sum before this result is counted, so the first result shows 0 and a
    // count made too early would show 1.
    events.push_back("result " + std::string(result.descriptor.name) + " " +
                     std::string(WORDS[static_cast<int>(result.outcome)]) + " (tally had " +
                     std::to_string(tally.passed + tally.failed + tally.ignored + tally.measured) +
                     ")");
    results.push_back(result);
  }
  void run_finish(const testrun::RunTally& tally) override {
    // Whether a time was given is written, not the time itself, which would change from run to
    // run.
    events.push_back("run_finish passed " + std::to_string(tally.passed) + " failed " +
                     std::to_string(tally.failed) + " ignored " + std::to_string(tally.ignored) +
                     " measured " + std::to_string(tally.measured) + " filtered out " +
                     std::to_string(tally.filtered_out) +
                     (tally.elapsed.has_value() ? " timed" : " untimed"));
  }
};

// Shows whether an ignored body ran, which the events alone cannot tell. It is atomic because the
// increment would come from a worker's thread.
std::atomic<int> ignored_body_runs{0};

void inner_pass() {}
void inner_fail() {
  TESTRUN_ASSERT_EQ(2 + 2, 5);
}
// Set by the case while it runs, so it is only meaningful to read after the run has returned.
int print_then_fail_check_line = 0;
void inner_print_then_fail() {
  // Three streams in turn, with a line break only at the end: the captured text must join them in
  // the order written, as "one two three".
  std::cout << "one ";
  std::cerr << "two ";
  std::clog << "three\n";
  // This must stay on the line directly above the assertion, as the report is searched for exactly
  // that line number.
  print_then_fail_check_line = __LINE__ + 1;
  TESTRUN_ASSERT(false);
}
void inner_ignored() {
  ++ignored_body_runs;
}
void inner_throw() {
  throw std::logic_error("bad state");
}
void inner_bench(testrun::Bencher& bencher) {
  // The closure returns its product, which hands the bencher a value to work with.
  bencher.iter([] { return 6 * 7; });
}

// The fixed position 3:6 is what a report falls back on when a failure has no place of its own.
// The end column follows from the name: "a_pass" has 6 bytes and ends at 12.
TestDescriptor inner(std::string_view name, testrun::TestFunction function) {
  return TestDescriptor{.name = name,
                        .source_path = "inner.cpp",
                        .start_line = 3,
                        .start_col = 6,
                        .end_line = 3,
                        .end_col = static_cast<std::uint32_t>(6 + name.size()),
                        .kind = testrun::TestKind::integration,
                        .function = function};
}

// Takes the descriptor by value and returns the changed copy, so it can wrap a call to inner
// inside a table.
TestDescriptor ignored(TestDescriptor test) {
  test.ignore = true;
  return test;
}

TestDescriptor bench(std::string_view name) {
  TestDescriptor test = inner(name, nullptr);
  // inner is given an empty function first, and the benchmark's body, which takes a Bencher, is
  // put in its place here.
  test.function = &inner_bench;
  return test;
}

struct Run {
  // True when the verdict is anything but failed, so a run that only skipped cases counts as a
  // success too.
  bool success = false;
  RecordingReporter reporter;
};

// The registry belongs to the caller, and the run works on pointers into it, so it must stay alive
// and unmoved for the whole call.
Run run(const testrun::RunOptions& options, std::span<const TestDescriptor> registry,
        std::size_t workers) {
  Run result;
  std::vector<const TestDescriptor*> pointers;
  for (const TestDescriptor& test : registry) {
    pointers.push_back(&test);
  }
  result.success = testrun::execute_run(options, pointers, workers, result.reporter, nullptr) !=
                   testrun::RunVerdict::failed;
  return result;
}

// Both lists are joined into one text, so a mismatch shows the whole sequence and not just the
// first event that differs.
void check_events(std::string_view label, const std::vector<std::string>& actual,
                  const std::vector<std::string>& expected) {
  std::string actual_text;
  for (const std::string& event : actual) {
    actual_text += event + "\n";
  }
  std::string expected_text;
  for (const std::string& event : expected) {
    expected_text += event + "\n";
  }
  check_row(label, actual_text, expected_text);
}

// Returns a reference into the given run, so the caller has to keep that Run in a variable while
// using it.
const testrun::CaseResult& result_of(const Run& run, std::string_view name) {
  for (const testrun::CaseResult& result : run.reporter.results) {
    if (result.descriptor.name == name) {
      return result;
    }
  }
  // Nothing is returned after this call, so the function relies on fail_check ending the case
  // here.
  testrun::fail_check("no result for " + std::string(name), testrun::SourcePosition::current());
}

}  // namespace

TESTRUN_CASE(one_worker_reports_each_case_before_starting_the_next) {
  const std::vector<TestDescriptor> registry{
      inner("a_pass", testrun::test_fn<&inner_pass>()),
      inner("b_fail", testrun::test_fn<&inner_fail>()),
      ignored(inner("c_ignored", testrun::test_fn<&inner_ignored>())),
      inner("d_pass", testrun::test_fn<&inner_pass>()),
  };
  // Other cases may have changed the counter earlier, so the check at the end is against this
  // value and not against 0.
  const int ignored_runs_before = ignored_body_runs.load();
  const Run result = run({}, registry, 1);
  TESTRUN_ASSERT(!result.success);
  // With one worker each start is followed directly by its own result. The ignored case also gets
  // a start event. The tally climbs 0, 1, 2, 3, so failed and ignored cases are counted like
  // passed ones.
  check_events(
      "events", result.reporter.events,
      {"run_start 4", "start a_pass", "result a_pass ok (tally had 0)", "start b_fail",
       "result b_fail failed (tally had 1)", "start c_ignored",
       "result c_ignored ignored (tally had 2)", "start d_pass", "result d_pass ok (tally had 3)",
       "run_finish passed 2 failed 1 ignored 1 measured 0 filtered out 0 timed"});
  TESTRUN_ASSERT_EQ(ignored_body_runs.load(), ignored_runs_before);
}

TESTRUN_CASE(filters_leave_the_rest_filtered_out) {
  const std::vector<TestDescriptor> registry{
      inner("alpha", testrun::test_fn<&inner_pass>()),
      inner("beta", testrun::test_fn<&inner_fail>()),
      inner("gamma_alpha", testrun::test_fn<&inner_pass>()),
  };
  testrun::RunOptions options;
  // The filter matches inside a name, so "gamma_alpha" is kept as well. "beta" would fail if it
  // ran, so the success below also shows that it was left out.
  options.filters = {"alpha"};
  const Run result = run(options, registry, 1);
  TESTRUN_ASSERT(result.success);
  // run_start names the 2 cases left after filtering, and the third appears only in the
  // filtered-out count at the end.
  check_events("events", result.reporter.events,
               {"run_start 2", "start alpha", "result alpha ok (tally had 0)", "start gamma_alpha",
                "result gamma_alpha ok (tally had 1)",
                "run_finish passed 2 failed 0 ignored 0 measured 0 filtered out 1 timed"});
}

TESTRUN_CASE(fail_fast_starts_nothing_after_a_failure) {
  const std::vector<TestDescriptor> registry{
      inner("a_pass", testrun::test_fn<&inner_pass>()),
      inner("b_fail", testrun::test_fn<&inner_fail>()),
      inner("c_pass", testrun::test_fn<&inner_pass>()),
  };
  testrun::RunOptions options;
  options.fail_fast = true;
  const Run result = run(options, registry, 1);
  TESTRUN_ASSERT(!result.success);
  // The announced count stays 3 although the run stops after two. "c_pass" has neither a start nor
  // a result, and it is not counted as filtered out or ignored.
  check_events("events", result.reporter.events,
               {"run_start 3", "start a_pass", "result a_pass ok (tally had 0)", "start b_fail",
                "result b_fail failed (tally had 1)",
                "run_finish passed 1 failed 1 ignored 0 measured 0 filtered out 0 timed"});
}

TESTRUN_CASE(benchmarks_run_once_as_tests_or_are_measured) {
  const std::vector<TestDescriptor> registry{
      bench("a_bench"),
      inner("b_test", testrun::test_fn<&inner_pass>()),
  };
  struct Row {
    std::string_view label;
    bool bench;
    bool run_tests;
    std::string_view expected_finish;
  };
  // In a plain run the benchmark counts as a passed test. With benchmarks only, the ordinary test
  // is counted as ignored instead of being dropped, and with both switches each kind is counted in
  // its own column.
  const std::vector<Row> rows{
      {"plain run", false, true,
       "run_finish passed 2 failed 0 ignored 0 measured 0 filtered out 0 timed"},
      {"benchmarks only", true, false,
       "run_finish passed 0 failed 0 ignored 1 measured 1 filtered out 0 timed"},
      {"benchmarks and tests", true, true,
       "run_finish passed 1 failed 0 ignored 0 measured 1 filtered out 0 timed"},
  };
  for (const Row& row : rows) {
    testrun::RunOptions options;
    options.bench = row.bench;
    options.run_tests = row.run_tests;
    const Run result = run(options, registry, 1);
    // run_finish is the last event of a run, so back() is the line with the totals.
    check_row(row.label, result.reporter.events.back(), row.expected_finish);
    const std::string output = result_of(result, "a_bench").captured_output.bytes().joined();
    // The figures change from run to run, so only the fixed text around them is compared: the
    // start, the unit with its deviation, and the closing bracket. All three must hold, and in the
    // plain run the output must not look like this.
    const bool has_figure = output.starts_with("bench: ") && output.ends_with(")\n") &&
                            output.find(" ns/iter (+/- ") != std::string::npos;
    check_row(row.label, has_figure ? "measured" : "not measured",
              row.bench ? "measured" : "not measured");
  }
}

namespace {

// sleep_for blocks for at least the time asked, so a measured time can be compared with this as a
// lower bound without depending on the machine.
constexpr auto SLEEP_OF_TIMED_CASE = std::chrono::milliseconds(2);

void inner_sleep() {
  std::this_thread::sleep_for(SLEEP_OF_TIMED_CASE);
}

}  // namespace

// A JUnit document, printed or in its own file, writes every case's time whether or not the
// console shows times; a run that shows none and writes no such document does not read the clock.
TESTRUN_CASE(cases_are_timed_when_a_report_writes_their_times) {
  const struct {
    std::string_view label;
    testrun::OutputFormat format;
    std::optional<std::string> xml_output_file;
    bool report_time;
    // Whether the clock is to be read at all. It is true in three of the four rows, while
    // report_time is true in only one.
    bool measured;
  } rows[] = {
      {"pretty, no times", testrun::OutputFormat::pretty, std::nullopt, false, false},
      {"pretty, --report-time", testrun::OutputFormat::pretty, std::nullopt, true, true},
      {"junit", testrun::OutputFormat::junit, std::nullopt, false, true},
      {"JUnit file beside the console", testrun::OutputFormat::terse, "unused.xml", false, true},
  };
  const std::vector<TestDescriptor> registry{inner("sleeps", testrun::test_fn<&inner_sleep>())};
  for (const auto& row : rows) {
    testrun::RunOptions options;
    options.format = row.format;
    options.xml_output_file = row.xml_output_file;
    if (row.report_time) {
      // Having the options at all is what asks for times; their default values set nothing more
      // here.
      options.time_options = testrun::TimeOptions{};
    }
    const Run result = run(options, registry, 1);
    const testrun::CaseResult& sleeps = result_of(result, "sleeps");
    // Two checks, as a time that is merely too short would pass neither as measured nor as
    // unmeasured: it has to be at least the sleep or exactly zero.
    check_row(row.label, sleeps.measured_time >= SLEEP_OF_TIMED_CASE, row.measured);
    check_row(row.label, sleeps.measured_time == std::chrono::nanoseconds(0), !row.measured);
    // The console's time annotation, and the JSON member, only under time reporting.
    check_row(row.label, sleeps.exec_time == sleeps.measured_time, row.report_time);
  }
}

TESTRUN_CASE(captured_output_holds_what_the_case_printed_then_its_report) {
  const std::vector<TestDescriptor> registry{
      inner("printer", testrun::test_fn<&inner_print_then_fail>()),
      inner("thrower", testrun::test_fn<&inner_throw>()),
  };
  // Two workers, so the two cases can run side by side while each report must still land in its
  // own case's output.
  const Run result = run({}, registry, 2);
  const std::string printed = result_of(result, "printer").captured_output.bytes().joined();
  // What follows the opening bracket varies between runs, so the comparison ends there. The blank
  // line parts the printed text from the report.
  const std::string expected_start = "one two three\n\nthread 'printer' (";
  check_row("printer starts", printed.substr(0, expected_start.size()), expected_start);
#ifdef _WIN32
  // The path is the one the compiler was given, so its separators differ on Windows.
  const std::string this_file = "tests\\runner\\run\\run_sequence_tests.cpp";
#else
  const std::string this_file = "tests/runner/run/run_sequence_tests.cpp";
#endif
  // Built after the run, as the case stores the line number only when its body is reached.
  const std::string report_tail =
      "panicked at " + this_file + ":" + std::to_string(print_then_fail_check_line) + ":";
  TESTRUN_ASSERT(printed.find(report_tail) != std::string::npos);
  TESTRUN_ASSERT(printed.find(":\nassertion failed: false\n") != std::string::npos);
  const std::string thrown = result_of(result, "thrower").captured_output.bytes().joined();
  // This case prints nothing, so its output begins with the line break that opens the report.
  const std::string thrown_start = "\nthread 'thrower' (";
  check_row("thrower starts", thrown.substr(0, thrown_start.size()), thrown_start);
  // An exception does not say where it was thrown, so the report names the descriptor's own
  // position, 3:6 of inner.cpp.
  TESTRUN_ASSERT(thrown.find(") panicked at inner.cpp:3:6:\nbad state\n") != std::string::npos);
}

namespace {

constexpr std::size_t PARALLEL_LINES = 300;

// A case's function takes no arguments, so the number is a template parameter and each instance is
// a separate function for the table.
template <int Index>
void print_numbered_lines() {
  for (std::size_t line = 0; line < PARALLEL_LINES; ++line) {
    // One line is written in five pieces, so output that crossed between cases could show up
    // inside a line as well as between lines.
    std::cout << "case " << Index << " line " << line << "\n";
  }
}

}  // namespace

TESTRUN_CASE(parallel_cases_each_capture_only_their_own_lines) {
  const std::vector<TestDescriptor> registry{
      inner("p0", testrun::test_fn<&print_numbered_lines<0>>()),
      inner("p1", testrun::test_fn<&print_numbered_lines<1>>()),
      inner("p2", testrun::test_fn<&print_numbered_lines<2>>()),
      inner("p3", testrun::test_fn<&print_numbered_lines<3>>()),
  };
  // As many workers as cases, so that all four can print at the same time.
  const Run result = run({}, registry, 4);
  TESTRUN_ASSERT(result.success);
  for (int index = 0; index < 4; ++index) {
    std::string expected;
    for (std::size_t line = 0; line < PARALLEL_LINES; ++line) {
      expected += "case " + std::to_string(index) + " line " + std::to_string(line) + "\n";
    }
    const std::string name = "p" + std::to_string(index);
    // The whole text is compared, so a line that is lost, repeated, out of order or from another
    // case fails the check.
    check_row(name, result_of(result, name).captured_output.bytes().joined(), expected);
  }
}

#if defined(__linux__) || defined(_WIN32)
namespace {

// The calling thread's name as the system keeps it.
std::string system_thread_name() {
#ifdef _WIN32
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // The function is looked up while running because older Windows systems lack it, and linking to
  // it directly would keep the program from starting there. The step through void* avoids a
  // warning about casting between function types.
  const auto get_description =
      reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  // The null check comes first and keeps the call from being made through a null pointer.
  if (get_description == nullptr || FAILED(get_description(GetCurrentThread(), &description))) {
    return "<no thread description>";
  }
  // A length of -1 means that the text ends at its null, so the size returned includes the
  // terminator: "short_name" gives 11. This first call only measures; the second one writes.
  const int size = WideCharToMultiByte(CP_UTF8, 0, description, -1, nullptr, 0, nullptr, nullptr);
  // A failed conversion gives 0, and one byte is kept in that case, so that taking the terminator
  // off below leaves an empty name instead of wrapping around.
  std::string name(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, description, -1, name.data(), size, nullptr, nullptr);
  name.resize(name.size() - 1);
  // The system allocates the description and leaves it to the caller to release with LocalFree.
  LocalFree(description);
  return name;
#else
  std::string name;
  // thread-self leads to the thread that reads it, so this must run on the thread in question.
  // getline drops the line break at the end, and the name stays empty if the file cannot be
  // opened.
  std::ifstream comm("/proc/thread-self/comm");
  std::getline(comm, name);
  return name;
#endif
}

// Globals carry the names because a case's function has neither arguments nor a result. The test
// sets this one before the run, and the case only reads it.
std::string awaited_thread_name;
std::string recorded_thread_name;

// Waits until the system holds awaited_thread_name for the calling thread, or five seconds
// pass: a case that runs a while is given its name whether or not its thread took it as the
// case started. Records the name it saw last.
void record_thread_name_once_given() {
  // The steady clock is not moved by changes to the system's time, so the limit of five seconds
  // holds.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Read once before the loop, so a thread that already has its name does not sleep at all.
  recorded_thread_name = system_thread_name();
  while (recorded_thread_name != awaited_thread_name &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    recorded_thread_name = system_thread_name();
  }
}

// Written by the second case of each run and read by the test after the run returns.
std::string name_of_next_case;

// Records the name the calling thread has as its case starts.
void record_thread_name_at_start() {
  name_of_next_case = system_thread_name();
}

}  // namespace

TESTRUN_CASE(worker_threads_carry_the_case_name) {
  struct Row {
    std::string_view name;
    std::string_view linux_name;  // Linux keeps 15 bytes, cut on a character boundary
  };
  // The 23 bytes of "a_much_longer_case_name" are cut after the 15th, a "c". In the last row 12
  // bytes and the first two-byte letter make 14, and the one free byte is left unused, as half a
  // letter would not be valid UTF-8.
  const std::vector<Row> rows{
      {"short_name", "short_name"},
      {"exactly_15_byte", "exactly_15_byte"},
      {"a_much_longer_case_name", "a_much_longer_c"},
      // "thread_name_" is 12 bytes; the second "é" would end at byte 16, so it is left out.
      {"thread_name_\xc3\xa9\xc3\xa9", "thread_name_\xc3\xa9"},
  };
  for (const Row& row : rows) {
#ifdef _WIN32
    awaited_thread_name = row.name;
#else
    awaited_thread_name = row.linux_name;
#endif
    // Cleared for each row, so a name recorded in an earlier row cannot stand in for one that this
    // run failed to record.
    recorded_thread_name.clear();
    name_of_next_case.clear();
    // zz_next runs after the named case, on the same worker: the name is the case's only
    // while it runs.
    const std::vector<TestDescriptor> registry{
        inner(row.name, testrun::test_fn<&record_thread_name_once_given>()),
        inner("zz_next", testrun::test_fn<&record_thread_name_at_start>())};
    // A single worker makes both cases run on the same thread, which the second check depends on.
    run({}, registry, 1);
    check_row(row.name, recorded_thread_name, awaited_thread_name);
    // Only a difference is asked for; which name the thread carries between or after the cases is
    // left open.
    check_row(std::string(row.name) + " then zz_next", name_of_next_case != awaited_thread_name,
              true);
  }
}

namespace {

// Apart from the names above, which a case beside this one records.
std::string name_at_start;

void record_name_at_start() {
  // Read just once and without waiting, as the question is whether the name is there at the start
  // and not whether it comes later.
  name_at_start = system_thread_name();
}

}  // namespace

// Where a case has its name from its start: on Windows always; on Linux under the debugging
// setting only, as a short case would otherwise pay for the naming.
TESTRUN_CASE(workers_take_the_case_name_as_it_starts_where_the_setting_asks) {
  const struct {
    std::string label;
    testrun::Isolation isolation;
    // On Linux the default row expects false, so naming a short case at its start is a failure
    // there, not a bonus.
    bool named_at_start;
  } rows[] = {
      {"debugging setting", testrun::Isolation::none, true},
#ifdef _WIN32
      {"default", testrun::Isolation::after_crash, true},
#else
      {"default", testrun::Isolation::after_crash, false},
#endif
  };
  for (const auto& row : rows) {
    name_at_start.clear();
    testrun::RunOptions options;
    options.isolation = row.isolation;
    const std::vector<TestDescriptor> registry{
        inner("named_at_start", testrun::test_fn<&record_name_at_start>())};
    run(options, registry, 1);
    // The comparison itself is checked against the row, so one line covers both the name that must
    // be there and the one that must not.
    check_row(row.label, name_at_start == "named_at_start", row.named_at_start);
  }
}
#endif
