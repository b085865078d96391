// Where a check, a registration or a runner failure stands in the source.
#pragma once

#include <cstdint>
#include <source_location>

namespace testrun {

// Where a check stands in the source; file is relative to the workspace root.
//
// g++ names the first character of a check macro and the opening parenthesis of a call;
// clang 14 (which lacks std::source_location with libstdc++) names the last character of a
// check macro and the first character of a called function's name.
struct SourcePosition {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if defined(__cpp_lib_source_location)
  static constexpr SourcePosition current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#else
  static constexpr SourcePosition current(const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE(),
                                          std::uint32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#endif
};

}  // namespace testrun
