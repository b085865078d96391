// The text of stray output, which every format shows: one block per stretch, headed with the
// cases that were running.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/stray_output.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// The names in running are views, so their characters must outlive the result; the literals passed
// below do.
testrun::StrayOutput stretch(std::vector<std::string_view> running, std::string_view bytes) {
  return {.running = std::move(running), .bytes = testrun::ChunkedBytes(bytes)};
}

}  // namespace

TESTRUN_CASE(stray_output_is_one_block_per_stretch) {
  struct Row {
    std::string_view label;
    std::vector<testrun::StrayOutput> stray;
    std::string_view expected;
  };
  // A line break is added after the bytes even if they already end with one: "x" becomes "x\n",
  // while "late\n" becomes "late\n\n" and so shows an empty line. The header puts each case name
  // in backticks, joined by commas. The invalid byte 0xFF comes out as the three UTF-8 bytes EF BF
  // BD, the replacement character.
  const std::vector<Row> rows{
      {"none", {}, ""},
      {"while no test ran",
       {stretch({}, "late\n")},
       "---- written while no test was running ----\nlate\n\n"},
      {"while one ran", {stretch({"a"}, "x")}, "---- written while `a` was running ----\nx\n"},
      {"while several ran, then none",
       {stretch({"a", "b"}, "x\ny\n"), stretch({}, "z")},
       "---- written while `a`, `b` were running ----\nx\ny\n\n"
       "---- written while no test was running ----\nz\n"},
      {"a stretch without bytes is left out", {stretch({"a", "b"}, "")}, ""},
      {"invalid UTF-8 replaced",
       {stretch({"a", "b"}, "\xff")},
       "---- written while `a`, `b` were running ----\n\xef\xbf\xbd\n"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::stray_output_text(row.stray), std::string(row.expected));
  }
}
