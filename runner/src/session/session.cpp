#include "session/session.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <variant>

#include "base/exit_status.hpp"
#include "base/internal_failure.hpp"
#include "base/io_error.hpp"
#include "check/death_check.hpp"
#include "cli/options.hpp"
#include "cli/setting_names.hpp"
#include "output/output_stream.hpp"
#include "platform/child_environment.hpp"
#include "platform/platform.hpp"
#include "recovery/continuation.hpp"
#include "recovery/ending_texts.hpp"
#include "reports/failure_report.hpp"
#include "run/selection.hpp"
#include "session/continued_run.hpp"
#include "session/death_statement_run.hpp"
#include "session/fleet_files.hpp"
#include "session/in_process_run.hpp"
#include "session/listing.hpp"
#include "session/session_end.hpp"
#include "text/escaped_text.hpp"

namespace testrun {

namespace {

[[noreturn]] void end_with_failure() {
  end_with_status(FAILURE_EXIT_STATUS);
}

// The same, written in pieces: with no memory left, the line cannot be built.
[[noreturn]] void end_with_error_pieces(std::string_view first, std::string_view second,
                                        std::string_view third) {
  std::cerr << first << second << third << std::flush;
  end_with_failure();
}

// The failure report of the main thread for the runner's own failure, then the end.
[[noreturn]] void end_with_failure_report(std::string_view message,
                                          const SourcePosition& position) {
  std::string report;
  try {
    report = failure_report("main", 1, report_position(position), message);
    report += take_failure_hint();
  } catch (const std::bad_alloc&) {
    end_with_error_pieces("error: ", message, "\n");
  }
  end_session_with_error(report);
}

// A refused command line or setting ends the session with its error line; a bad value of the
// runner's own settings is the runner's failure.
[[noreturn]] void end_with_options_error(const OptionsError& error) {
  if (error.kind == OptionsError::Kind::bad_setting) {
    end_with_failure_report(error.message, error.position);
  }
  end_session_with_error("error: " + error.message + "\n");
}

// The error line of a run whose filters select no case.
std::string empty_selection_line(const RunOptions& options) {
  std::string line = "error: no test case is selected";
  const char* separator = " by ";
  for (const std::string& filter : options.filters) {
    line += separator;
    line += "`" + escaped_bytes(filter) + "`";
    separator = ", ";
  }
  if (options.tag_selection.has_value()) {
    line += separator;
    line += std::string(TAGS_SETTING) + " `" + escaped_bytes(options.tag_selection->written) + "`";
  }
  return line + " (" + std::string(EMPTY_SELECTION_SETTING) + " is `fail`)\n";
}

// Lists or runs the selected cases while the engine's marker files say the program is at work;
// returns how the run ended.
RunEnd list_or_run(const RunOptions& options, CaseList registry) {
  FleetFiles fleet_files(options.marker_files);
  if (options.list) {
    list_cases(options, registry);
    return RunEnd::passed;
  }
  if (options.empty_selection_fails && select_tests(options, registry).tests.empty()) {
    end_session_with_error(empty_selection_line(options));
  }
  return run_in_process(options, registry, options.skip_status.has_value(),
                        [&fleet_files] { fleet_files.run_reached_its_end(); });
}

void session_steps(const SessionSources& sources) {
  // Opened first: it also readies standard error for the messages below.
  const std::unique_ptr<OutputStream> standard_output = open_standard_output();
  const CaseList registry = sources.registry();
  const std::vector<std::string> arguments = sources.arguments();
  const ParseOutcome parsed = parse_run_options(
      arguments, [](std::string_view name) { return platform::environment_variable(name); });
  if (const auto* help = std::get_if<HelpRequested>(&parsed)) {
    standard_output->write(help->text);
    standard_output->flush();
    return;
  }
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    end_with_options_error(*error);
  }
  const RunOptions& options = std::get<RunOptions>(parsed);
  // The runner's settings for its own children, taken out as they are read: a program that a
  // case or a death check's statement starts is no child of the runner's.
  const auto death = platform::take_environment_variable(DEATH_CHECK_SETTING);
  const auto continued = platform::take_environment_variable(CONTINUED_RUN_SETTING);
  // A process a death check started: the one statement, and nothing else.
  if (death.has_value()) {
    run_death_statement(registry, *death);
  }
  // A child the runner started to go on with a run: its part, and nothing else.
  if (continued.has_value()) {
    if (!run_continued_part(options, registry, *continued)) {
      end_with_failure();
    }
    return;
  }
  if (options.logfile.has_value()) {
    standard_output->write(LOGFILE_DEPRECATION_WARNING);
    standard_output->flush();
  }
  switch (list_or_run(options, registry)) {
    case RunEnd::passed:
      return;
    case RunEnd::failed:
      end_with_failure();
    case RunEnd::only_skipped:
      end_with_status(*options.skip_status);
  }
}

}  // namespace

void run_session(const SessionSources& sources) {
  claim_main_thread();
  try {
    session_steps(sources);
  } catch (const IoError& error) {
    end_session_with_error(whole_line(IO_ERROR_LINE, error.description));
  } catch (const InternalFailure& failure) {
    end_with_failure_report(failure.message, failure.position);
  } catch (const std::exception& error) {
    // The runner's own failure outside any case: memory, a thread, a lock. Memory may be what
    // it lacks, so the line is not built.
    end_with_error_pieces("error: ", error.what(), "\n");
  } catch (...) {
    end_session_with_error("error: the test runner failed with an exception of unknown type\n");
  }
}

}  // namespace testrun
