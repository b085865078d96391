/*
 * Connects the parsed options to the output streams, the reporters and the run. For a run, the
 * order of the steps matters: colour and the JUnit file are settled while the standard descriptors
 * are still the original ones, then the capture starts, and only then is the stream chosen that
 * the reporter writes to. Listing needs no capture: it walks the selection once, passing each
 * entry to the reporter and, if there is one, to the log file.
 */
#include "reports/console.hpp"

#include <memory>
#include <utility>

#include "capture/descriptor_capture.hpp"
#include "platform/platform.hpp"
#include "reports/held_output.hpp"
#include "reports/junit_file_reporter.hpp"
#include "reports/output.hpp"
#include "reports/reporter.hpp"
#include "reports/tee_reporter.hpp"
#include "run/case_runner.hpp"
#include "run/run_loop.hpp"
#include "run/selection.hpp"

namespace testrun {

namespace {

// Puts the standard descriptors back when the run ends, however it ends.
class StopAtEnd {
 public:
  // Null is allowed and means there is no capture to stop.
  explicit StopAtEnd(DescriptorCapture* capture) : capture_(capture) {}
  // A copy would stop the same capture a second time.
  StopAtEnd(const StopAtEnd&) = delete;
  StopAtEnd& operator=(const StopAtEnd&) = delete;
  ~StopAtEnd() {
    if (capture_ != nullptr) {
      capture_->stop();
    }
  }

 private:
  // Not owned: the shared pointer in run_console is declared before the guard and so outlives it.
  DescriptorCapture* capture_;
};

// Null when no log file was asked for; callers pass that null on or test for it.
std::unique_ptr<OutputStream> open_log_file(const RunOptions& options) {
  if (!options.logfile.has_value()) {
    return nullptr;
  }
  return create_output_file(*options.logfile);
}

}  // namespace

// An explicit choice wins over everything else: "always" gives colour even with no_capture or into
// a file.
bool use_color(ColorChoice choice, bool no_capture, bool output_is_terminal) {
  switch (choice) {
    case ColorChoice::always:
      return true;
    case ColorChoice::never:
      return false;
    case ColorChoice::automatic:
      break;
  }
  return !no_capture && output_is_terminal;
}

bool run_console(const RunOptions& options, CaseList registry) {
  std::unique_ptr<OutputStream> standard_output = open_standard_output();
  // The terminal is asked about only for the automatic choice, and before the capture moves
  // standard output.
  bool color =
      use_color(options.color, options.no_capture,
                options.color == ColorChoice::automatic && platform::standard_output_is_terminal());
  // Called for an explicit "always" too, since the terminal may need preparing, but there a
  // refusal is ignored; only the automatic choice falls back to plain text.
  if (color && !platform::enable_terminal_colors() && options.color == ColorChoice::automatic) {
    color = false;
  }
  // Opened before the capture moves the standard descriptors, so that a path such as
  // /dev/stderr still leads to the program's own standard error.
  std::unique_ptr<Reporter> junit_file = options.xml_output_file.has_value()
                                             ? make_junit_file_reporter(*options.xml_output_file)
                                             : nullptr;
  // Captured output is also taken from the standard descriptors themselves; the reports then
  // go to the original standard output, which nothing else in the process can reach.
  RunGuards guards{.crashes = true};
  // May be null, as it is under no_capture; reports then stay on the standard output opened at the
  // top.
  const std::shared_ptr<DescriptorCapture> descriptors =
      options.no_capture ? nullptr
                         : DescriptorCapture::start(DescriptorCapture::ReaderStart::on_demand);
  // Declared before the reporter, the log file and the held output, so on return or on an
  // exception those are destroyed first and the descriptors go back afterwards.
  const StopAtEnd stop_capture(descriptors.get());
  platform::NativeFile report_file = platform::current_standard_output();
  if (descriptors != nullptr) {
    report_file = descriptors->report_output();
    // Replaces the stream opened at the top. This has to come before HeldOutput is built, which is
    // given a reference to the stream and the matching file.
    standard_output = open_native_output(report_file);
    guards.descriptors = descriptors;
    guards.error_output = descriptors->error_output();
  }
  HeldOutput report_output(*standard_output, report_file);
  OutputStream* const out = &report_output;
  // The same count goes to the reporter and to execute_run, so the layout chosen for several
  // workers matches how the cases really run.
  const std::size_t workers = worker_count(
      options, [](std::string_view name) { return platform::environment_variable(name); });
  std::unique_ptr<Reporter> reporter;
  switch (options.format) {
    case OutputFormat::pretty:
      reporter = make_pretty_reporter(*out, color, workers > 1, options.time_options);
      break;
    case OutputFormat::terse:
      reporter = make_terse_reporter(*out, color, workers > 1);
      break;
    case OutputFormat::json:
      reporter = make_json_reporter(*out);
      break;
    case OutputFormat::junit:
      reporter = make_junit_reporter(*out);
      break;
  }
  // The tee takes over both reporters, so the JUnit file is written beside whichever format was
  // chosen, junit included.
  if (junit_file != nullptr) {
    reporter = make_tee_reporter(std::move(reporter), std::move(junit_file));
  }
  const std::unique_ptr<OutputStream> log_file = open_log_file(options);
  const bool success =
      execute_run(options, registry, workers, *reporter, log_file.get(), &report_output, guards);
  // Reached only when execute_run returns; an exception from it leaves without this step.
  report_output.show();
  return success;
}

void list_console(const RunOptions& options, CaseList registry) {
  const std::unique_ptr<OutputStream> out = open_standard_output();
  std::unique_ptr<Reporter> reporter;
  switch (options.format) {
    // A list has no JUnit form of its own here, so it is printed as the pretty one.
    case OutputFormat::pretty:
    case OutputFormat::junit:
      // Lists are never coloured, whatever the colour option says.
      reporter = make_pretty_reporter(*out, false, false, std::nullopt);
      break;
    case OutputFormat::terse:
      reporter = make_terse_reporter(*out, false, false);
      break;
    case OutputFormat::json:
      reporter = make_json_reporter(*out);
      break;
  }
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
    // The conditional picks the counter itself, not a copy. Ignored entries count under their kind
    // as well: three tests, one of them ignored, and one benchmark give tests 3, benchmarks 1,
    // ignored 1.
    ++(is_benchmark(test) ? tally.benchmarks : tally.tests);
    if (test.ignore) {
      ++tally.ignored;
    }
  }
  reporter->discovery_finish(tally);
}

}  // namespace testrun
