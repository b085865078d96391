#include "session/in_process_run.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "capture/descriptor_capture.hpp"
#include "output/held_output.hpp"
#include "output/output_stream.hpp"
#include "output/status_line.hpp"
#include "platform/platform.hpp"
#include "recovery/guarded_run.hpp"
#include "reports/junit_file_reporter.hpp"
#include "reports/reporter.hpp"
#include "reports/trace_reporter.hpp"
#include "session/reporters.hpp"

namespace testrun {

RunEnd run_in_process(const RunOptions& options, CaseList registry, bool tell_only_skipped,
                      std::function<void()> reached_its_end) {
  std::unique_ptr<OutputStream> standard_output = open_standard_output();
  const bool color = run_uses_color(options);
  // Opened before the capture moves the standard descriptors, so that a path such as
  // /dev/stderr still leads to the program's own standard error.
  std::unique_ptr<Reporter> junit_file = options.xml_output_file.has_value()
                                             ? make_junit_file_reporter(*options.xml_output_file)
                                             : nullptr;
  // Asked before the capture takes the descriptors.
  const bool reports_on_terminal = platform::standard_output_is_terminal();
  std::unique_ptr<Reporter> timeline =
      options.trace_file.has_value()
          ? make_trace_file_reporter(*options.trace_file, platform::process_start_time())
          : nullptr;
  // Captured output is also taken from the standard descriptors themselves; the reports then
  // go to the original standard output, which nothing else in the process can reach.
  RunGuards guards{.crashes = true};
  // After a case crashes, ends the process or hangs, the rest goes on in another process;
  // --fail-fast stops at that failure anyway. With every case in another process from the
  // first, this one runs none and captures nothing.
  const bool all_elsewhere = options.isolation == Isolation::always;
  if (all_elsewhere || (options.isolation != Isolation::none && !options.fail_fast)) {
    guards.after_ending = AfterEnding::continue_in_children;
    guards.reached_its_end = std::move(reached_its_end);
  }
  const std::shared_ptr<DescriptorCapture> descriptors =
      options.no_capture || all_elsewhere
          ? nullptr
          : DescriptorCapture::start(DescriptorCapture::ReaderStart::on_demand);
  const CaptureStop stop_capture(descriptors.get());
  platform::NativeFile report_file = platform::current_standard_output();
  if (descriptors != nullptr) {
    report_file = descriptors->report_output();
    guards.child_output = report_file;
    standard_output = open_native_output(report_file);
    guards.descriptors = descriptors;
    guards.error_output = descriptors->error_output();
  }
  // On the terminal of the runner's own standard error, never one the capture has taken.
  const std::unique_ptr<OutputStream> status_output =
      options.status_line && !options.no_capture &&
              platform::prepare_terminal_for_sequences(guards.error_output)
          ? open_native_output(guards.error_output)
          : nullptr;
  std::optional<StatusLine> status;
  std::optional<StatusGatedOutput> gated_reports;
  if (status_output != nullptr) {
    const platform::NativeFile terminal = guards.error_output;
    status.emplace(
        *status_output, [terminal] { return platform::terminal_columns(terminal); },
        StatusLine::Clock::now());
    guards.status = &*status;
    gated_reports.emplace(*standard_output, *status, reports_on_terminal);
  }
  HeldOutput report_output(
      gated_reports.has_value() ? static_cast<OutputStream&>(*gated_reports) : *standard_output,
      report_file);
  const std::size_t workers = worker_count(
      options, [](std::string_view name) { return platform::environment_variable(name); });
  // The runner's own standard error, where the failures are also written for the CI.
  const std::unique_ptr<OutputStream> annotation_output =
      options.failure_annotations ? open_native_output(guards.error_output) : nullptr;
  std::optional<StatusGatedOutput> gated_annotations;
  if (annotation_output != nullptr && status.has_value()) {
    gated_annotations.emplace(*annotation_output, *status, false);
  }
  std::unique_ptr<Reporter> reporter =
      make_run_reporter(options, report_output, color, workers, std::move(junit_file));
  if (annotation_output != nullptr) {
    reporter = with_failure_annotations(options, std::move(reporter),
                                        gated_annotations.has_value()
                                            ? static_cast<OutputStream&>(*gated_annotations)
                                            : *annotation_output);
  }
  reporter = with_timeline(std::move(reporter), std::move(timeline));
  const std::unique_ptr<OutputStream> log_file = open_log_file(options);
  const RunVerdict verdict =
      execute_run(options, registry, workers, *reporter, log_file.get(), &report_output, guards);
  report_output.write_out_held();
  switch (verdict) {
    case RunVerdict::failed:
      return RunEnd::failed;
    case RunVerdict::only_skipped:
      return tell_only_skipped ? RunEnd::only_skipped : RunEnd::passed;
    case RunVerdict::passed:
      break;
  }
  return RunEnd::passed;
}

}  // namespace testrun
