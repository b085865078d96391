#include "model/time_rules.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace testrun {

namespace {

// Thresholds of tests whose kind is not known; no setting replaces them.
constexpr TimeThresholds UNKNOWN_KIND_THRESHOLDS{std::chrono::seconds(60),
                                                 std::chrono::seconds(120)};

constexpr int NANOSECOND_DIGITS = 9;

std::uint64_t power_of_ten(int exponent) {
  std::uint64_t value = 1;
  for (int i = 0; i < exponent; ++i) {
    value *= 10;
  }
  return value;
}

}  // namespace

TimeThresholds thresholds_for_kind(const TimeOptions& options, TestKind kind) {
  switch (kind) {
    case TestKind::unit:
      return options.unit;
    case TestKind::integration:
      return options.integration;
    case TestKind::doc:
      return options.doc;
    case TestKind::unknown:
      break;
  }
  return UNKNOWN_KIND_THRESHOLDS;
}

std::string format_seconds(std::chrono::nanoseconds duration, int decimals) {
  decimals = std::clamp(decimals, 0, NANOSECOND_DIGITS);
  // Durations of a run are never negative; the count is taken as unsigned so that rounding
  // up near the largest value cannot overflow.
  const auto nanoseconds = static_cast<std::uint64_t>(duration.count());
  const std::uint64_t unit = power_of_ten(NANOSECOND_DIGITS - decimals);
  const std::uint64_t scale = power_of_ten(decimals);
  const std::uint64_t rounded_down = nanoseconds / unit;
  const bool half_or_more = nanoseconds % unit * 2 >= unit;
  const std::uint64_t units = half_or_more ? rounded_down + 1 : rounded_down;

  std::string text = std::to_string(units / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(units % scale);
    text += ".";
    text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

std::string time_limit_text(std::chrono::microseconds limit) {
  const auto count = static_cast<std::uint64_t>(limit.count());
  std::string text = std::to_string(count / 1'000'000);
  if (const std::uint64_t fraction = count % 1'000'000; fraction != 0) {
    std::string digits = std::to_string(1'000'000 + fraction).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + "s";
}

}  // namespace testrun
