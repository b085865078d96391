/*
 * Walks the selected cases once, sending each to the list reporter and, when there is one, to the
 * log file, while a tally grows for the reporter's closing call.
 */
#include "session/listing.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "run/case_runner.hpp"
#include "session/reporters.hpp"

namespace testrun {

void list_cases(const RunOptions& options, CaseList registry) {
  const std::unique_ptr<OutputStream> out = open_standard_output();
  const std::unique_ptr<Reporter> reporter = make_list_reporter(options, *out);
  const std::unique_ptr<OutputStream> log_file = open_log_file(options);
  ListTally tally;
  tally.log_file = log_file.get();
  reporter->discovery_start();
  const Selection selection = select_tests(options, registry);
  for (const TestDescriptor* listed : selection.tests) {
    const TestDescriptor& test = *listed;
    const std::string_view kind_word = is_benchmark(test) ? "benchmark" : "test";
    if (log_file != nullptr) {
      log_file->write(std::string(kind_word) + " " + std::string(test.name) + "\n");
    }
    reporter->test_discovered(test, kind_word);
    // The conditional yields the counter itself, not a copy, so the increment lands in the tally.
    // An ignored case counts here and again below: one ignored test gives tests 1 and ignored 1.
    ++(is_benchmark(test) ? tally.benchmarks : tally.tests);
    if (test.ignore) {
      ++tally.ignored;
    }
  }
  reporter->discovery_finish(tally);
}

}  // namespace testrun
