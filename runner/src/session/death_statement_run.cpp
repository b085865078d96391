/*
 * Turns the setting into a case name, looks that case up in the registry and runs it on the
 * calling thread; no path returns to the caller.
 */
#include "session/death_statement_run.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "check/death_check.hpp"
#include "platform/platform.hpp"
#include "run/case_runner.hpp"
#include "session/session_end.hpp"

namespace testrun {

void run_death_statement(CaseList registry, std::string_view setting) {
  const std::optional<std::string> name = become_death_statement_process(setting);
  if (!name.has_value()) {
    end_session_with_error("error: " + std::string(DEATH_CHECK_SETTING) +
                           " is set only by the test runner, for a process it starts itself\n");
  }
  // Needs the registry sorted by name. The search gives the first name not below the wanted one:
  // "c" for "b" among "a" and "c", hence the equality test.
  const auto found = std::lower_bound(
      registry.begin(), registry.end(), *name,
      [](const TestDescriptor* test, const std::string& wanted) { return test->name < wanted; });
  if (found != registry.end() && (*found)->name == *name) {
    // On this thread, as written: nothing captured, no time taken, nothing run again.
    const CaseSettings settings{.capture = false,
                                .name_system_thread = false,
                                .measure_time = false,
                                .fork_generation = platform::fork_generation()};
    run_case(**found, settings);
  }
  // Reached when no case has the name, or when run_case came back with the process still alive.
  end_death_statement_process_unreached();
}

}  // namespace testrun
