// The timeline reporter: where each result, warning and step of the runner lands in the trace
// file it writes when the run finishes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatal_events.hpp"
#include "reports/trace_reporter.hpp"
#include "row_check.hpp"
#include "scratch_folder.hpp"
#include "testrun/testrun.hpp"

namespace {

using namespace std::chrono_literals;
using testrun::CaseResult;
using testrun::CaseSpan;
using testrun::TestDescriptor;
using testrun::TestOutcome;

// A timeline reporter is led through a short run, from run_start over results and a warning to
// run_finish, and the file it leaves is read back as text. Results with a span must land on the
// track of their worker with the span's times, and those without one on the runner's track. The
// spans are offsets from a chosen process start, so their written times are known exactly; times
// the reporter takes from the clock are left out of the expected parts.
constexpr std::string_view SOURCE = "tests/runner/reports/trace_reporter_tests.cpp";
const TestDescriptor ON_A_WORKER{.name = "on_a_worker", .source_path = SOURCE};
const TestDescriptor RETRIED{.name = "retried", .source_path = SOURCE};
const TestDescriptor IGNORED{.name = "ignored", .ignore = true, .source_path = SOURCE};
const TestDescriptor SLOW{.name = "slow", .source_path = SOURCE};

// The order of a directory listing is unspecified, so a comparison with more than one expected
// name would need a sort.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace

TESTRUN_CASE(trace_file_places_results_warnings_and_start_up_on_their_tracks) {
  const std::filesystem::path folder = scratch_folder("trace_file_tracks");
  const std::filesystem::path path = folder / "trace.json";
  // The process began a second ago: the document's times count from there.
  const auto process_start = std::chrono::steady_clock::now() - 1s;
  const std::unique_ptr<testrun::Reporter> reporter =
      testrun::make_trace_file_reporter(path.string(), process_start);
  testrun::RunTally tally;
  reporter->run_start(4, std::nullopt);
  // The worker's number becomes the track: 1'000us to 1'500us after the start is written as tid 2,
  // ts 1000.000 and dur 500.000.
  const CaseSpan on_worker_2{
      .worker = 2, .started = process_start + 1'000us, .ended = process_start + 1'500us};
  // From 2'000'000 to 3'250'500 ns is 1'250'500 ns, written as 1250.500.
  const CaseSpan on_worker_1{
      .worker = 1, .started = process_start + 2ms, .ended = process_start + 3'250'500ns};
  CaseResult retried{.descriptor = RETRIED, .outcome = TestOutcome::Failed};
  // Two failed tries before the final one make the "tries":3 expected below.
  retried.failed_tries.resize(2);
  retried.span = &on_worker_1;
  reporter->test_result(CaseResult{.descriptor = ON_A_WORKER, .span = &on_worker_2}, tally);
  reporter->test_result(retried, tally);
  // Has no span, so the reporter must place it without times from a worker.
  reporter->test_result(CaseResult{.descriptor = IGNORED, .outcome = TestOutcome::Ignored}, tally);
  reporter->test_timeout(SLOW);
  reporter->run_finish(tally);

  const std::string text = file_text(path);
  const std::string process = "\"pid\":" + std::to_string(testrun::platform::process_id());
  struct Row {
    std::string label;
    std::string expected;  // a part the document holds
  };
  // Each part is searched for on its own. The rows that begin with dots check the end of an event
  // whose middle holds a time from the clock, so they don't prove that both halves stand on one
  // line.
  const std::vector<Row> rows{
      {"a case on its worker's track, from the worker's times",
       "{\"name\":\"on_a_worker\",\"ph\":\"X\"," + process +
           ",\"tid\":2,\"ts\":1000.000,\"dur\":500.000,\"args\":{\"outcome\":\"ok\"}}"},
      {"a retried failure with its tries",
       "{\"name\":\"retried\",\"ph\":\"X\"," + process +
           ",\"tid\":1,\"ts\":2000.000,\"dur\":1250.500,\"args\":{\"outcome\":\"failed\","
           "\"tries\":3}}"},
      {"a case no thread ran, on the runner's track",
       "{\"name\":\"ignored\",\"ph\":\"X\"," + process + ",\"tid\":0,"},
      {"... of no length and marked",
       "\"dur\":0.000,\"args\":{\"outcome\":\"ignored\","
       "\"ran\":false}}"},
      {"the warning of a long run names its case",
       "{\"name\":\"running for over 60 seconds\",\"ph\":\"i\"," + process + ",\"tid\":0,"},
      {"... its case", "\"s\":\"t\",\"args\":{\"case\":\"slow\"}}"},
      {"start-up from the process's start",
       "{\"name\":\"start-up\",\"ph\":\"X\"," + process + ",\"tid\":0,\"ts\":0.000,"},
      {"the worker tracks named", "\"tid\":2,\"args\":{\"name\":\"worker 2\"}}"},
  };
  for (const Row& row : rows) {
    check_row(row.label, text.find(row.expected) != std::string::npos, true);
  }
  // Fails as well if a helper file stays behind beside the finished trace.
  check_row("only the trace file is left", folder_entries(folder),
            std::vector<std::string>{"trace.json"});
}
