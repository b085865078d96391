/*
 * Chooses the reporters and the colour of a listing or a run from its options. A run's reporter
 * starts as the one for the chosen format; make_run_reporter, with_failure_annotations and
 * with_timeline can each wrap it in a tee with one more reporter, taking and returning ownership
 * so that the steps chain. A companion that is null or switched off adds no wrapper.
 */
#include "session/reporters.hpp"

#include <optional>
#include <utility>

#include "platform/platform.hpp"
#include "reports/annotation_reporter.hpp"
#include "reports/tee_reporter.hpp"

namespace testrun {

bool use_color(ColorChoice choice, bool no_capture, bool output_is_terminal) {
  switch (choice) {
    case ColorChoice::always:
      return true;
    case ColorChoice::never:
      return false;
    case ColorChoice::automatic:
      break;
  }
  // Under an automatic choice, no_capture turns colour off even on a terminal: !true && true is
  // false.
  return !no_capture && output_is_terminal;
}

bool run_uses_color(const RunOptions& options) {
  const bool automatic = options.color == ColorChoice::automatic;
  // The terminal is asked about only for an automatic choice; a forced one returns from use_color
  // before that argument is read.
  const bool color = use_color(options.color, options.no_capture,
                               automatic && platform::standard_output_is_terminal());
  // Readied also when colour is forced; only an automatic choice gives way when it fails.
  if (color && !platform::enable_terminal_colors() && automatic) {
    return false;
  }
  return color;
}

std::unique_ptr<Reporter> make_run_reporter(const RunOptions& options, OutputStream& out,
                                            bool color, std::size_t workers,
                                            std::unique_ptr<Reporter> junit_file) {
  std::unique_ptr<Reporter> reporter;
  switch (options.format) {
    case OutputFormat::pretty:
      reporter = make_pretty_reporter(out, color, workers > 1, options.time_options);
      break;
    case OutputFormat::terse:
      reporter = make_terse_reporter(out, color, workers > 1);
      break;
    case OutputFormat::json:
      reporter = make_json_reporter(out);
      break;
    case OutputFormat::junit:
      reporter = make_junit_reporter(out);
      break;
  }
  if (junit_file != nullptr) {
    // Both reporters move into the tee, which becomes the one object the caller holds.
    reporter = make_tee_reporter(std::move(reporter), std::move(junit_file));
  }
  return reporter;
}

std::unique_ptr<Reporter> with_failure_annotations(const RunOptions& options,
                                                   std::unique_ptr<Reporter> reporter,
                                                   OutputStream& errors) {
  if (!options.failure_annotations) {
    return reporter;
  }
  return make_tee_reporter(std::move(reporter), make_annotation_reporter(errors));
}

std::unique_ptr<Reporter> with_timeline(std::unique_ptr<Reporter> reporter,
                                        std::unique_ptr<Reporter> timeline) {
  if (timeline == nullptr) {
    return reporter;
  }
  return make_tee_reporter(std::move(reporter), std::move(timeline));
}

std::unique_ptr<Reporter> make_list_reporter(const RunOptions& options, OutputStream& out) {
  switch (options.format) {
    case OutputFormat::pretty:
    case OutputFormat::junit:
      // No case runs in a listing, so it needs neither the display for several workers nor time
      // options.
      return make_pretty_reporter(out, false, false, std::nullopt);
    case OutputFormat::terse:
      return make_terse_reporter(out, false, false);
    case OutputFormat::json:
      return make_json_reporter(out);
  }
  return nullptr;
}

std::unique_ptr<OutputStream> open_log_file(const RunOptions& options) {
  if (!options.logfile.has_value()) {
    // Null stands for no log file, so a caller tests the pointer before writing, as list_cases
    // does.
    return nullptr;
  }
  return create_output_file(*options.logfile);
}

}  // namespace testrun
