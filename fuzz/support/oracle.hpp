// How a harness reports a broken oracle: the check's text and the values it compared on
// standard error, then abort(), which the fuzzing engine records as a crash and saves the
// input of.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Bytes as a quoted text with every byte outside printable ASCII as \xNN, so the report shows
// exactly what differed.
inline std::string shown(std::string_view bytes) {
  static constexpr char HEX_DIGITS[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      text += character;
    } else {
      text += "\\x";
      text += HEX_DIGITS[byte >> 4];
      text += HEX_DIGITS[byte & 0x0F];
    }
  }
  return text + "\"";
}

[[noreturn]] inline void oracle_failed(std::string_view check, std::string_view details) {
  std::fprintf(stderr, "\noracle failed: %.*s\n%.*s\n", static_cast<int>(check.size()),
               check.data(), static_cast<int>(details.size()), details.data());
  std::fflush(stderr);
  std::abort();
}

// Fails unless the condition holds; details are only built on failure.
#define FUZZ_ORACLE(condition, details)             \
  do {                                              \
    if (!(condition)) {                             \
      ::fuzz::oracle_failed(#condition, (details)); \
    }                                               \
  } while (false)

// Fails unless actual equals expected, showing both as quoted bytes.
inline void expect_equal(std::string_view what, std::string_view actual,
                         std::string_view expected) {
  if (actual != expected) {
    oracle_failed(what, "  got      " + shown(actual) + "\n  expected " + shown(expected));
  }
}

}  // namespace fuzz
