// A process a death check started (check/death_check.hpp): it runs the one case up to the
// check, runs the check's statement there and ends as the statement makes it end.
#pragma once

#include <string_view>

#include "run/selection.hpp"

namespace testrun {

// setting: the value of the setting that made the process one; a value no death check wrote
// ends the session with an error line.
[[noreturn]] void run_death_statement(CaseList registry, std::string_view setting);

}  // namespace testrun
