// Stray output: bytes that reached the standard output or error while several cases (or none)
// were running, so that they belong to no single case. Every format shows it as the same text,
// one block per stretch, headed with the cases that were running meanwhile.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/reporter.hpp"

namespace testrun {

// "---- written while `a`, `b` were running ----\n{bytes}\n" per stretch ("while no test was
// running" when none was), the bytes decoded as UTF-8 with invalid sequences replaced; empty
// when there is no stray output.
std::string stray_output_text(const std::vector<StrayOutput>& stray);

// The same text in pieces, for writing it out without holding it whole: a stretch's heading,
// then its bytes decoded piece by piece, then its line break.
void stray_output_pieces(const std::vector<StrayOutput>& stray,
                         const std::function<void(std::string_view)>& emit);

// True when the text is not empty.
bool has_stray_output(const std::vector<StrayOutput>& stray);

}  // namespace testrun
