// The run options: what the command line and the environment settings ask the runner to do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/time_rules.hpp"
#include "testrun/source_position.hpp"

namespace testrun {

enum class IgnoredMode { normal, include, only };
enum class ColorChoice { automatic, always, never };
enum class OutputFormat { pretty, terse, json, junit };

// One part of a suite that an engine splits over several processes or machines: of the selected
// cases in name order, those whose position modulo total is index.
struct Shard {
  std::size_t index = 0;
  std::size_t total = 1;
};

// Where a run's cases run: all in the program's own process; there until one crashes, ends the
// process or hangs, the rest in the program started again; or all in the program started again.
enum class Isolation { none, after_crash, always };

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored_mode = IgnoredMode::normal;
  bool exclude_should_panic = false;
  // Set by --force-run-in-process and recorded only: every case already runs in the runner's
  // own process.
  bool force_run_in_process = false;
  bool bench = false;
  bool run_tests = true;
  std::optional<std::string> logfile;  // UTF-8 on Windows, bytes elsewhere
  bool no_capture = false;
  ColorChoice color = ColorChoice::automatic;
  OutputFormat format = OutputFormat::pretty;
  bool show_output = false;
  std::optional<std::size_t> test_threads;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeOptions> time_options;
  bool fail_fast = false;
  // TESTRUN_RETRIES: how often a failed case runs again, unless its own attribute says.
  std::uint32_t retries = 0;
  // Set from the settings of an engine that runs the program (cli/fleet_settings.hpp).
  std::optional<Shard> shard;
  std::optional<std::string> xml_output_file;  // UTF-8 on Windows, bytes elsewhere
  // TESTRUN_TIMEOUT: how long a case may run before it fails, when its attributes give no
  // limit of their own; absent for none.
  std::optional<std::chrono::microseconds> case_time_limit;
  // Set from TESTRUN_ANNOTATIONS or GITHUB_ACTIONS (cli/annotation_setting.hpp): failures are
  // also written to standard error as GitHub workflow commands.
  bool failure_annotations = false;
  // Set from TESTRUN_ISOLATION (cli/process_setting.hpp): where the cases run beside the
  // process that holds the reports.
  Isolation isolation = Isolation::after_crash;
  // TESTRUN_TRACE_FILE (cli/trace_setting.hpp): where the run's timeline is written, if
  // anywhere. UTF-8 on Windows, bytes elsewhere.
  std::optional<std::string> trace_file;
  // TESTRUN_STATUS (cli/status_setting.hpp): whether a long run shows its progress on a
  // terminal's last line.
  bool status_line = true;
};

// A number of seconds as the time-limit setting takes it: digits, with an optional fraction
// after a point ("2", "0.25", "1.5"). Absent when the text is not one, or too large.
std::optional<std::chrono::microseconds> parse_seconds(std::string_view text);

// Looks up one environment setting; absent when unset or not valid Unicode.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// -h or --help: the help text to print on standard output.
struct HelpRequested {
  std::string text;
};

// A command line or setting the runner will not run with: the one way parsing fails. A
// refusal is written to standard error as "error: {message}". A bad value of one of the
// runner's own settings (TESTRUN_SHUFFLE_SEED, TESTRUN_TIME_*, TESTRUN_RETRIES) is the runner's
// failure instead: reported as a failure of the main thread, at the position where it was found.
struct OptionsError {
  enum class Kind { refusal, bad_setting };
  std::string message;
  Kind kind = Kind::refusal;
  SourcePosition position = SourcePosition::current();
};

using ParseOutcome = std::variant<RunOptions, HelpRequested, OptionsError>;

// An unsigned decimal number as options and settings accept it: an optional leading "+", then
// digits only. `error` is empty on success, else the reason shown in refusals.
struct DecimalNumber {
  std::uint64_t value = 0;
  std::string_view error = {};
};

DecimalNumber parse_unsigned_decimal(std::string_view text, std::uint64_t max);

// Written to standard output, without a line break, before a listing or run that has a
// logfile; the main routine writes it, since parsing prints nothing.
inline constexpr std::string_view LOGFILE_DEPRECATION_WARNING =
    "warning: `--logfile` is deprecated";

// Parses the process arguments (the first is the program path) and the environment settings.
// Refusals are checked in a fixed order, and the first one found is the outcome.
ParseOutcome parse_run_options(std::span<const std::string> arguments,
                               const EnvironmentLookup& environment);

}  // namespace testrun
