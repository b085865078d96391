#include "cli/numbers.hpp"

#include <algorithm>

namespace testrun {

DecimalNumber parse_unsigned_decimal(std::string_view text, std::uint64_t max) {
  if (text.empty()) {
    return {.error = "cannot parse integer from empty string"};
  }
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {.error = "invalid digit found in string"};
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      return {.error = "number too large to fit in target type"};
    }
    value = value * 10 + digit;
  }
  return {.value = value};
}

std::optional<std::chrono::microseconds> parse_seconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto all_digits = [](std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) {
    return std::nullopt;
  }
  // A limit of more than a century is refused: nobody means it, and it would not fit.
  constexpr std::uint64_t MOST_SECONDS = 100ull * 366 * 24 * 3600;
  std::uint64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    if (seconds > MOST_SECONDS) {
      return std::nullopt;
    }
  }
  // Microseconds: the first six digits of the fraction, rounded up by what follows, so that a
  // limit is never 0 unless it is written as 0.
  std::uint64_t micros = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    micros =
        micros * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  if (fraction.size() > 6 && fraction.find_first_not_of('0', 6) != std::string_view::npos) {
    ++micros;
  }
  return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1'000'000 + micros));
}

}  // namespace testrun
