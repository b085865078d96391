#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/fleet_settings.hpp"
#include "cli/options.hpp"
#include "platform/platform.hpp"
#include "reports/console.hpp"
#include "reports/failure_report.hpp"
#include "reports/output.hpp"
#include "run/fleet_files.hpp"
#include "run/internal_failure.hpp"
#include "run/registry.hpp"
#include "run/selection.hpp"
#include "run/temp_dir.hpp"
#include "testrun/table.hpp"

namespace testrun {

namespace {

constexpr int FAILURE_EXIT_STATUS = 101;

// Ends the process at once. Cases abandoned under --fail-fast may still be running; ending
// without joining them or running static destructors is what lets the process stop now.
[[noreturn]] void exit_with_failure() {
  remove_fresh_temp_dir();
  std::cout.flush();
  std::clog.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#ifdef _WIN32
  // Ends every thread at once without the process-exit notifications; under Wine, exiting
  // while an abandoned case still runs could otherwise end the whole process by a kill signal
  // instead of with this status.
  TerminateProcess(GetCurrentProcess(), FAILURE_EXIT_STATUS);
#endif
  std::_Exit(FAILURE_EXIT_STATUS);
}

[[noreturn]] void fail_with_error_line(const std::string& line) {
  std::cerr << line << std::flush;
  exit_with_failure();
}

// The same, written in pieces: with no memory left, the line cannot be built.
[[noreturn]] void fail_with_error_pieces(std::string_view first, std::string_view second,
                                         std::string_view third) {
  std::cerr << first << second << third << std::flush;
  exit_with_failure();
}

// The table's rows, checked; the run refers to them where the program keeps them.
CaseList checked_table(CaseList tests) {
  for (const TestDescriptor* test : tests) {
    const bool has_body =
        std::visit([](auto function) { return function != nullptr; }, test->function);
    if (!has_body) {
      throw InternalFailure{"run_registered_tests: the table row '" + std::string(test->name) +
                            "' has no test or benchmark function"};
    }
  }
  return tests;
}

// Where the cases and the arguments of a run come from; read once standard output is ready.
struct RunSources {
  std::function<CaseList()> registry;
  std::function<std::vector<std::string>()> arguments;
};

void run_main(const RunSources& sources) {
  // Opened first: it also readies standard error for the messages below.
  const std::unique_ptr<OutputStream> standard_output = open_standard_output();
  const CaseList registry = sources.registry();
  const std::vector<std::string> arguments = sources.arguments();
  const EnvironmentLookup environment = [](std::string_view name) {
    return platform::environment_variable(name);
  };
  ParseOutcome parsed = parse_run_options(arguments, environment);
  if (const auto* help = std::get_if<HelpRequested>(&parsed)) {
    standard_output->write(help->text);
    standard_output->flush();
    return;
  }
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    fail_with_error_line("error: " + error->message + "\n");
  }
  const auto fleet = read_fleet_settings(environment);
  if (const auto* error = std::get_if<OptionsError>(&fleet)) {
    fail_with_error_line("error: " + error->message + "\n");
  }
  const FleetSettings& fleet_settings = std::get<FleetSettings>(fleet);
  const RunOptions options = with_fleet_settings(std::get<RunOptions>(parsed), fleet_settings);
  if (options.logfile.has_value()) {
    standard_output->write(LOGFILE_DEPRECATION_WARNING);
    standard_output->flush();
  }
  bool passed = true;
  {
    const FleetFiles fleet_files(fleet_settings);
    if (options.list) {
      list_console(options, registry);
    } else {
      passed = run_console(options, registry);
    }
  }
  if (!passed) {
    exit_with_failure();
  }
}

void guarded_run(const RunSources& sources) {
  claim_main_thread();
  try {
    run_main(sources);
  } catch (const IoError& error) {
    fail_with_error_line("error: io error when listing tests: " + error.description + "\n");
  } catch (const InternalFailure& failure) {
    std::string report;
    try {
      report = failure_report("main", 1, report_position(failure.position), failure.message);
      report += take_failure_hint();
    } catch (const std::bad_alloc&) {
      fail_with_error_pieces("error: ", failure.message, "\n");
    }
    fail_with_error_line(report);
  } catch (const std::exception& error) {
    // The runner's own failure outside any case: memory, a thread, a lock. Memory may be what
    // it lacks, so the line is not built.
    fail_with_error_pieces("error: ", error.what(), "\n");
  } catch (...) {
    fail_with_error_line("error: the test runner failed with an exception of unknown type\n");
  }
}

// Kept for the rest of the process: a case abandoned under --fail-fast may still be reading
// its descriptor while the process ends.
CaseList macro_registry() {
  static const Registry registry = collect_registered_cases(detail::registered_cases());
  if (registry.refusal.has_value()) {
    fail_with_error_line(*registry.refusal);
  }
  return registry.tests;
}

}  // namespace

TestResult status_to_result(int exit_status) {
  if (exit_status == 0) {
    return TestResult{};
  }
  return TestResult{"the test returned a termination value with a non-zero status code (" +
                    std::to_string(exit_status) + ") which indicates a failure"};
}

void run_registered_tests(std::span<const TestDescriptor* const> tests) {
  guarded_run({[tests] { return checked_table(tests); }, platform::process_arguments});
}

void run_registered_tests(std::span<const TestDescriptor* const> tests, int argc,
                          const char* const* argv) {
  guarded_run({[tests] { return checked_table(tests); },
               [argc, argv] { return platform::main_arguments(argc, argv); }});
}

int run_all() {
  guarded_run({macro_registry, platform::process_arguments});
  return 0;
}

int run_all(int argc, const char* const* argv) {
  guarded_run({macro_registry, [argc, argv] { return platform::main_arguments(argc, argv); }});
  return 0;
}

}  // namespace testrun
