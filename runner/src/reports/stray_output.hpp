// Stray output: bytes that reached the standard output or error while several cases (or none)
// were running, so that they belong to no single case. Every format shows it as the same text,
// one block per stretch, headed with the cases that were running meanwhile.
#pragma once

#include <string>
#include <vector>

#include "reports/reporter.hpp"

namespace testrun {

// "---- written while `a`, `b` were running ----\n{bytes}\n" per stretch ("while no test was
// running" when none was), the bytes decoded as UTF-8 with invalid sequences replaced; empty
// when there is no stray output.
std::string stray_output_text(const std::vector<StrayOutput>& stray);

}  // namespace testrun
