// Pieces shared by the two human-readable formats (pretty and terse): seconds as text, the
// colour of a time annotation, the listing lines, and the result sections with the summary
// line that end a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/time_rules.hpp"
#include "output/output_stream.hpp"
#include "reports/reporter.hpp"
#include "testrun/table.hpp"

namespace testrun {

// Writes one piece and flushes it, so that a person watching the console sees it at once.
void write_piece(OutputStream& out, std::string_view text);

// Writes a coloured word (plain without use_color) and flushes it.
void write_colored_piece(OutputStream& out, std::string_view text, Color color, bool use_color);

// The colour of a time annotation: red at or above the critical threshold of the test's kind,
// yellow at or above the warn threshold, none (plain) below.
std::optional<Color> time_annotation_color(std::chrono::nanoseconds exec_time, TestKind kind,
                                           const TimeOptions& options);

// "\nrunning {count} test(s){seed note}\n", the run header.
std::string run_header(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed);

// "test {name} has been running for over 60 seconds\n".
std::string timeout_line(const TestDescriptor& test);

// "{name}: {kind word}\n", the line of one listed entry in both formats.
void write_listed_entry(OutputStream& out, const TestDescriptor& test, std::string_view kind_word);

// "1 test" / "0 tests"; "1 benchmark" / "2 benchmarks".
std::string count_phrase(std::size_t count, std::string_view word);

// "(flaky: failed {n} of {n + 1} tries)", after the "ok" of a case that passed after failed tries.
std::string flaky_text(const std::vector<FailedTry>& failed_tries);

// Which failure sections a format writes at the end of a run.
enum class TimeFailureSection { listed, omitted };

// The successes section (under --show-output), the failure sections when a test failed, and
// the summary line "test result: ...", ended by an empty line.
void write_sections_and_summary(OutputStream& out, const RunTally& tally, bool use_color,
                                TimeFailureSection time_failures);

}  // namespace testrun
