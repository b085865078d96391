// The time rules of a run's results: the thresholds a case's time is measured against, and
// durations written as seconds.
#pragma once

#include <chrono>
#include <string>

#include "testrun/case_descriptor.hpp"

namespace testrun {

// Execution-time thresholds of one test kind, at millisecond precision.
struct TimeThresholds {
  std::chrono::milliseconds warn;
  std::chrono::milliseconds critical;
};

struct TimeOptions {
  bool enforce = false;  // --ensure-time: reaching the critical time fails the test
  TimeThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeThresholds doc{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

// The warn and critical thresholds of a test kind; the unknown kind has fixed thresholds.
TimeThresholds thresholds_for_kind(const TimeOptions& options, TestKind kind);

// The duration in seconds with exactly `decimals` digits after the point. The exact nanosecond
// count is rounded to the nearest printed value, halves rounded up, so the text never depends
// on floating-point conversion or on the platform's printf: 1'999'500 ns gives "0.002" with
// three decimals, 4'999'999 ns gives "0.00" with two.
std::string format_seconds(std::chrono::nanoseconds duration, int decimals);

// A time limit as the texts name it: "2s", "0.25s", "0.000001s".
std::string time_limit_text(std::chrono::microseconds limit);

}  // namespace testrun
