// The run options: what the command line and the environment settings ask the runner to do,
// with what the parse reads them from and how it refuses them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/time_rules.hpp"
#include "testrun/source_position.hpp"
#include "text/tags.hpp"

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

// The marker files through which an engine that runs the program learns how it went
// (session/fleet_files.hpp). Paths are taken as they are, an empty one counting as unset.
struct FleetMarkerFiles {
  // Only when there is a shard: an engine that sets it asks whether sharding is honoured.
  std::optional<std::string> shard_status_file = {};
  std::optional<std::string> premature_exit_file = {};
};

// Where a run's cases run: all in the program's own process, where a case that crashes, ends
// the process or runs past its time limit ends the run (as under a debugger, which stops there
// anyway); there until one does that, the rest in the program started again; or all in the
// program started again, from the first, so that nothing a case does to its process (a kill, a
// stack overflow on a thread it started, its descriptors closed) reaches the reports.
enum class Isolation { none, after_crash, always };

struct RunOptions {
  bool list = false;
  // The free arguments; without any, the engine's filter setting, when set.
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
  // Set from the settings of an engine that runs the program (cli/setting_names.hpp).
  std::optional<Shard> shard;
  std::optional<std::string> xml_output_file;  // UTF-8 on Windows, bytes elsewhere
  FleetMarkerFiles marker_files;
  // TESTRUN_TIMEOUT: how long a case may run before it fails, when its attributes give no
  // limit of their own; absent for none.
  std::optional<std::chrono::microseconds> case_time_limit;
  // TESTRUN_ANNOTATIONS, or else GITHUB_ACTIONS=true: failures are also written to standard
  // error as GitHub workflow commands.
  bool failure_annotations = false;
  // TESTRUN_ISOLATION: where the cases run beside the process that holds the reports.
  Isolation isolation = Isolation::after_crash;
  // TESTRUN_TRACE_FILE: where the run's timeline is written, if anywhere. UTF-8 on Windows,
  // bytes elsewhere.
  std::optional<std::string> trace_file;
  // TESTRUN_STATUS: whether a long run shows its progress on a terminal's last line (only when
  // standard error is a terminal).
  bool status_line = true;
  // TESTRUN_EMPTY_SELECTION=fail: a run whose filters select no case fails; otherwise it
  // passes, having run nothing.
  bool empty_selection_fails = false;
  // TESTRUN_SKIP_STATUS: the exit status of a run that passed with no case passed or measured
  // and at least one ignored or skipped at run time; absent: such a run ends with status 0.
  std::optional<int> skip_status;
  // TESTRUN_TAGS: only the cases whose tags the expression selects take part; absent: the
  // tags select none out.
  std::optional<TagExpression> tag_selection;
};

// Looks up one environment setting; absent when unset or not valid Unicode.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A command line or setting the runner will not run with: the one way parsing fails. A
// refusal is written to standard error as "error: {message}"; so are the engines' shard
// settings. A bad value of one of the runner's own settings (TESTRUN_*) is the runner's failure
// instead: reported as a failure of the main thread, at the position where it was found.
struct OptionsError {
  enum class Kind { refusal, bad_setting };
  std::string message;
  Kind kind = Kind::refusal;
  SourcePosition position = SourcePosition::current();
};

}  // namespace testrun
