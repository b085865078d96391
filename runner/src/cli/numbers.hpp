// Numbers as the options and settings write them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace testrun {

// An unsigned decimal number as options and settings accept it: an optional leading "+", then
// digits only. `error` is empty on success, else the reason shown in refusals.
struct DecimalNumber {
  std::uint64_t value = 0;
  std::string_view error = {};
};

DecimalNumber parse_unsigned_decimal(std::string_view text, std::uint64_t max);

// A number of seconds as the time-limit setting takes it: digits, with an optional fraction
// after a point ("2", "0.25", "1.5"). Absent when the text is not one, or too large.
std::optional<std::chrono::microseconds> parse_seconds(std::string_view text);

}  // namespace testrun
