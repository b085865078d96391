// Compares one row of a table of cases, naming the row when it differs.
#pragma once

#include <string>
#include <string_view>

#include "testrun/check.hpp"

inline void check_row(
    std::string_view label, std::string_view actual, std::string_view expected,
    const testrun::SourcePosition& position = testrun::SourcePosition::current()) {
  if (actual != expected) {
    testrun::fail_check(std::string(label) + ":\n    got " + testrun::quoted(actual) +
                            "\n    expected " + testrun::quoted(expected),
                        position);
  }
}
