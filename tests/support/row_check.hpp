// Compares one row of a table of cases, naming the row when it differs. Values are shown in
// the checks' debug form (texts quoted and escaped).
#pragma once

#include <string>
#include <string_view>

#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"

template <typename Actual, typename Expected>
void check_row(std::string_view label, const Actual& actual, const Expected& expected,
               const testrun::SourcePosition& position = testrun::SourcePosition::current()) {
  if (!(actual == expected)) {
    testrun::fail_check(std::string(label) + ":\n    got " + testrun::debug_repr(actual) +
                            "\n    expected " + testrun::debug_repr(expected),
                        position);
  }
}
