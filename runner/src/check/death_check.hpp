// Death checks (TESTRUN_ASSERT_CRASHES, TESTRUN_ASSERT_EXITS and their EXPECT forms): the check
// starts the program again, in a process of its own that runs the same case up to the same
// check and there runs the statement; the check then judges how that process ended. Nothing is
// forked, so a check is safe while other threads run cases.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// The setting that makes a process the one a death check started: its pipe ends, then the
// index of the check within the case and the case's name.
inline constexpr std::string_view DEATH_CHECK_SETTING = "TESTRUN_DEATH_CHECK";

// Names the case the calling thread runs while it lasts, and counts its death checks from 0:
// the process a check starts runs the same case and counts the same way. time_limit_at: when
// the case's time limit passes, where the run watches one; a statement's process still running
// then is ended (and the check fails), so that none outlives its case.
class DeathCheckCase {
 public:
  DeathCheckCase(std::string_view name,
                 std::optional<std::chrono::steady_clock::time_point> time_limit_at);
  DeathCheckCase(const DeathCheckCase&) = delete;
  DeathCheckCase& operator=(const DeathCheckCase&) = delete;
  ~DeathCheckCase();
};

// Readies this process to run the statement of the check the setting's value names and returns
// the name of the case to run; none when the value is not one a death check wrote. Every death
// check in the process then runs only that statement, or nothing.
std::optional<std::string> become_death_statement_process(std::string_view setting);

// The case ended without reaching the check: tells the checking process so, and ends.
[[noreturn]] void end_death_statement_process_unreached() noexcept;

}  // namespace testrun
