// The status line: its text, when it is drawn, and how it gives way to the reports.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "output/status_line.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using namespace std::chrono_literals;
using testrun::RunProgress;
using testrun::StatusLine;

// The running cases are listed in neither rising nor falling order of time, so the expected text
// comes out right only if they are sorted. The times also show the cut to one decimal: 12340 ms
// reads 12.3s and 1250 ms reads 1.2s.
const RunProgress TWO_RUNNING{.done = 3,
                              .total = 10,
                              .failed = 1,
                              .running = {{"short", 1'250ms}, {"long", 12'340ms}, {"middle", 5s}}};

}  // namespace

TESTRUN_CASE(status_text_shows_counts_and_the_longest_running_case_first) {
  struct Row {
    std::string label;
    RunProgress progress;
    std::size_t columns;
    std::string expected;
  };
  // The last column stays free. "0/4 done, 0 failed" has 18 characters, so it fits 19 columns; at
  // 18 only 17 may be used, 16 of text and the `~`. Width counts characters, not bytes: at 33
  // columns, 29 of prefix, two accented letters of two bytes each and the `~` make 32. The literal
  // with `\x9b` is split because the 2 after it would be read as part of the hex escape.
  const std::vector<Row> rows{
      {"nothing running", {.done = 0, .total = 4}, 80, "0/4 done, 0 failed"},
      {"longest first", TWO_RUNNING, 80,
       "3/10 done, 1 failed, running: long 12.3s, middle 5.0s, short 1.2s"},
      {"cut to the width less one column", TWO_RUNNING, 30, "3/10 done, 1 failed, running~"},
      {"exactly fits", {.done = 0, .total = 4}, 19, "0/4 done, 0 failed"},
      {"one column too narrow", {.done = 0, .total = 4}, 18, "0/4 done, 0 fail~"},
      {"a name's control characters",
       {.total = 1, .running = {{"a\nb\x1b[2J", 0ns}}},
       80,
       "0/1 done, 0 failed, running: a?b?[2J 0.0s"},
      {"a name's 8-bit control (CSI) and invalid bytes",
       {.total = 1,
        .running = {{"a\xc2\x9b"
                     "2J\xff",
                     0ns}}},
       80,
       "0/1 done, 0 failed, running: a?2J\xef\xbf\xbd 0.0s"},
      {"cut between characters, never inside one",
       {.total = 1, .running = {{"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 0ns}}},
       33,
       "0/1 done, 0 failed, running: \xc3\xa9\xc3\xa9~"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::status_text(row.progress, row.columns), row.expected);
  }
}

TESTRUN_CASE(status_line_waits_two_seconds_then_redraws_ten_times_a_second_at_most) {
  testrun::StringOutput terminal;
  // Any fixed point will do: the times of drawing are handed in as offsets from it, so the test
  // neither sleeps nor depends on the real clock.
  const StatusLine::Clock::time_point start{100s};
  StatusLine line(
      terminal, [] { return std::optional<std::size_t>(40); }, start);
  const auto progress = [] { return RunProgress{.done = 1, .total = 2}; };
  struct Step {
    std::string label;
    std::chrono::milliseconds at;
    std::string written;  // what the terminal got by then
  };
  // `written` is everything the terminal got since the start, so the steps have to run in this
  // order. 2099 ms is 99 ms after the first drawing and adds nothing; 2100 ms adds a second one.
  // Each drawing returns to the line's start and erases it first, and none ends in a line break.
  const std::vector<Step> steps{
      {"before 2 s", 1'999ms, ""},
      {"at 2 s", 2'000ms, "\r\x1b[K1/2 done, 0 failed"},
      {"again within 100 ms", 2'099ms, "\r\x1b[K1/2 done, 0 failed"},
      {"after 100 ms", 2'100ms, "\r\x1b[K1/2 done, 0 failed\r\x1b[K1/2 done, 0 failed"},
  };
  for (const Step& step : steps) {
    line.draw_if_due(start + step.at, progress);
    check_row(step.label, terminal.text(), step.written);
  }
  // The last drawing was at 2100 ms, and the next is due 100 ms later.
  check_row("next drawing", line.next_draw() == start + 2'200ms, true);
  // Ending erases the line and leaves no next drawing time.
  line.end();
  check_row("erased at the end", terminal.text().ends_with("failed\r\x1b[K"), true);
  check_row("never again", line.next_draw().has_value(), false);
}

TESTRUN_CASE(reports_through_the_gate_erase_the_line_and_hold_it_back_mid_line) {
  testrun::StringOutput terminal;
  testrun::StringOutput reports;
  // `write` is handed no time, so the start is set back on the real clock. By the time the gate
  // writes, the two seconds are over and the drawing at start + 2 s is about a second old.
  const auto start = StatusLine::Clock::now() - 3s;
  StatusLine line(
      terminal, [] { return std::optional<std::size_t>(); }, start);
  testrun::StatusGatedOutput gate(reports, line, true);
  line.draw_if_due(start + 2s, [] { return RunProgress{.total = 1}; });
  // Without a line break the report's line is still open, and a status line drawn now would land
  // in the middle of it.
  gate.write("test slow ... ");
  check_row("erased before the report", terminal.text(), "\r\x1b[K0/1 done, 0 failed\r\x1b[K");
  check_row("held back mid-line", line.next_draw().has_value(), false);
  // The line break closes the report's line and the status text returns at once, without another
  // `draw_if_due`. It comes without a second erase, as the line was already cleared before the
  // report.
  gate.write("ok\n");
  check_row("the reports unchanged", reports.text(), "test slow ... ok\n");
  check_row("restored once the line ends", terminal.text(),
            "\r\x1b[K0/1 done, 0 failed\r\x1b[K0/1 done, 0 failed");
}
