// The crash handlers leave a signal that no run takes to the action it had before they were
// installed: a program's own handler still gets it, and the default action still ends the
// process by the signal. POSIX only: each row forks a copy of this program, which ends by the
// signal or in the previous handler.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/fatal_events.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

constexpr int ENDED_IN_PREVIOUS_HANDLER = 42;

void end_in_previous_handler(int /*number*/) {
  _exit(ENDED_IN_PREVIOUS_HANDLER);
}

// A handler with no run to report to: it leaves every event to the platform.
void take_no_event(const testrun::platform::FatalEvent& /*event*/) {}

// An address no page is mapped at, and not null, which the undefined-behaviour checks would
// catch before the fault.
int* volatile no_address = reinterpret_cast<int*>(std::uintptr_t{16});

enum class Trigger { raise_signal, fault };

struct Row {
  const char* label;
  int signal;
  Trigger trigger;        // a fault is a write to an unmapped address
  bool previous_handler;  // else the default action was in place
};

// How the forked copy ended: "status N" or "signal N".
std::string end_of_copy(const Row& row) {
  const pid_t child = fork();
  if (child == 0) {
    signal(row.signal, row.previous_handler ? end_in_previous_handler : SIG_DFL);
    testrun::platform::install_crash_handlers(take_no_event);
    if (row.trigger == Trigger::raise_signal) {
      raise(row.signal);
    } else {
      *no_address = 1;
    }
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    return "not waited for";
  }
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

TESTRUN_CASE(a_signal_no_run_takes_goes_to_the_action_before) {
  const std::string previous = "status " + std::to_string(ENDED_IN_PREVIOUS_HANDLER);
  const Row rows[] = {
      {"abort with a handler of the program's", SIGABRT, Trigger::raise_signal, true},
      {"bus error with a handler of the program's", SIGBUS, Trigger::raise_signal, true},
      {"unmapped write with a handler of the program's", SIGSEGV, Trigger::fault, true},
      {"abort at the default action", SIGABRT, Trigger::raise_signal, false},
      {"unmapped write at the default action", SIGSEGV, Trigger::fault, false},
      {"illegal instruction at the default action", SIGILL, Trigger::raise_signal, false},
  };
  for (const Row& row : rows) {
    check_row(row.label, end_of_copy(row),
              row.previous_handler ? previous : "signal " + std::to_string(row.signal));
  }
}
