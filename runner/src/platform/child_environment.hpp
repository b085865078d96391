// What the runner's child processes inherit: the environment and working folder the process
// started with, noted before the program's static initialisers run. A case that changes the
// process's own (setenv, putenv, chdir) while a child is started changes nothing for the child,
// which runs the same program again and so makes the same changes itself where it runs the same
// code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testrun::platform {

// Text as the system's calls for processes take it: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using NativeText = std::wstring;
#else
using NativeText = std::string;
#endif

struct StartingState {
  std::vector<NativeText> environment;  // "NAME=value" entries, in the system's order
  NativeText folder;                    // empty when the system would not say
};

// The state noted at the start, less the settings take_environment_variable took out since.
// Changed only by the first session's start, before it starts any child or case.
const StartingState& starting_state();

// Whether the "NAME=value" entry sets the setting of prefix "NAME=" (on Windows without regard
// to case, as the system compares names).
bool entry_sets(const NativeText& entry, const NativeText& prefix);

// One environment setting, as environment_variable reads it, taken out of the process's
// environment and out of the starting one: the runner's settings for its own children reach
// neither the programs a case starts nor the children of the child. Nothing changes when the
// setting is not there, so a run that a case starts leaves the process alone.
std::optional<std::string> take_environment_variable(std::string_view name);

}  // namespace testrun::platform
