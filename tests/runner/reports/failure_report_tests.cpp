// The failure report of a failed check, an escaped exception or the runner's own failure.
#include "reports/failure_report.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

TESTRUN_CASE(failure_report_names_thread_position_and_message) {
  check_row("report",
            testrun::failure_report("card_case", 7, {"tests/cards.cpp", 12, 5},
                                    "assertion failed: ready\nsecond line"),
            "\nthread 'card_case' (7) panicked at tests/cards.cpp:12:5:\n"
            "assertion failed: ready\nsecond line\n");
  check_row("main thread", testrun::failure_report("main", 1, {"runner/src/x.cpp", 1, 1}, ""),
            "\nthread 'main' (1) panicked at runner/src/x.cpp:1:1:\n\n");
}
