// The choice of a session's reporters: when reports use colour.
#include <string_view>
#include <vector>

#include "row_check.hpp"
#include "session/reporters.hpp"
#include "testrun/testrun.hpp"

// Automatic gives colour on a terminal, but not when output is redirected or capture is off. The
// always and never rows each set the terminal flag against the expected result, showing that an
// explicit choice overrides it.
TESTRUN_CASE(use_color_by_choice_capture_and_terminal) {
  using testrun::ColorChoice;
  struct Row {
    std::string_view label;
    ColorChoice choice;
    bool no_capture;
    bool terminal;
    bool expected;
  };
  const std::vector<Row> rows{
      {"auto on a terminal", ColorChoice::automatic, false, true, true},
      {"auto redirected", ColorChoice::automatic, false, false, false},
      {"auto without capture", ColorChoice::automatic, true, true, false},
      {"always redirected", ColorChoice::always, true, false, true},
      {"never on a terminal", ColorChoice::never, false, true, false},
  };
  for (const Row& row : rows) {
    const bool actual = testrun::use_color(row.choice, row.no_capture, row.terminal);
    // Turning the flags into words makes a differing row read as colour against plain.
    check_row(row.label, actual ? "colour" : "plain", row.expected ? "colour" : "plain");
  }
}
