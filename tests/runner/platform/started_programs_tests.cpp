// The runner keeps a closed standard output from ending its own process by SIGPIPE; the
// programs that a case starts must still get the signal at its default action.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>

#include "testrun/testrun.hpp"

extern char** environ;

TESTRUN_CASE(started_programs_end_on_sigpipe) {
  // A shell that sends itself SIGPIPE ends by it, unless it inherited the signal ignored.
  const char* const arguments[] = {"sh", "-c", "kill -PIPE $$; exit 0", nullptr};
  pid_t child = 0;
  TESTRUN_ASSERT_EQ(posix_spawn(&child, "/bin/sh", nullptr, nullptr,
                                const_cast<char* const*>(arguments), environ),
                    0);
  int status = 0;
  TESTRUN_ASSERT_EQ(waitpid(child, &status, 0), child);
  TESTRUN_ASSERT_AS(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE,
                    "the started shell ended by SIGPIPE");
}
