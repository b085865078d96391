// The machinery behind the registration macros of testrun/testrun.hpp: the constant record a
// macro leaves for each case, the column arithmetic that finds the case's name from the position
// the compiler gives the macro, and the link into the program's list of cases. Test code uses
// the macros, never these names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "testrun/testrun.hpp"

namespace testrun {

namespace detail {

// What the attributes of a macro-registered case say.
struct CaseAttributes {
  bool ignore = false;
  const char* ignore_reason = nullptr;  // absent when null
  ShouldPanicMode should_panic = ShouldPanicMode::no;
  const char* expected_panic = nullptr;
  TestKind kind = TestKind::unit;
};

constexpr void apply_attribute(CaseAttributes& attributes, Ignore attribute) {
  attributes.ignore = true;
  attributes.ignore_reason = attribute.reason;
}
constexpr void apply_attribute(CaseAttributes& attributes, ExpectPanic attribute) {
  attributes.should_panic = attribute.mode;
  attributes.expected_panic = attribute.expected;
}
constexpr void apply_attribute(CaseAttributes& attributes, TestKind kind) {
  attributes.kind = kind;
}

template <typename... Attributes>
constexpr CaseAttributes case_attributes(Attributes... given) {
  CaseAttributes attributes;
  (apply_attribute(attributes, given), ...);
  return attributes;
}

// A macro-registered case, as the build records it. The runner turns it into a TestDescriptor.
struct CaseRecord {
  const char* name;
  std::uint32_t name_length;
  const char* file;  // relative to the workspace root, as the build records it
  std::uint32_t line;
  std::uint32_t column;  // where the name starts, 1-based
  CaseBody body;         // exactly one of body and bench is set
  BenchFunction bench;
  CaseAttributes attributes;
};

// The length of a macro argument as written, from its stringified form, in which every quote
// and backslash of a literal is escaped by one more backslash.
constexpr std::size_t written_length(const char* stringified) {
  std::size_t length = 0;
  for (std::size_t i = 0; stringified[i] != '\0'; ++i) {
    if (stringified[i] == '\\') {
      ++i;
    }
    ++length;
  }
  return length;
}

// The column of a case's name in `MACRO(name, attributes)`, from the position the compiler
// gives the macro: g++ names its first character, clang its closing parenthesis.
constexpr std::uint32_t name_column(std::uint32_t macro_column, std::size_t macro_open_length,
                                    std::size_t name_length, const char* attributes) {
#if defined(__clang__)
  (void)macro_open_length;
  const std::size_t rest = attributes[0] == '\0' ? 0 : written_length(attributes) + 2;
  return static_cast<std::uint32_t>(macro_column - rest - name_length);
#else
  (void)name_length;
  (void)attributes;
  return static_cast<std::uint32_t>(macro_column + macro_open_length);
#endif
}

// The record of `MACRO(name, attributes)` at the position the compiler gives the macro.
constexpr CaseRecord record_case(const char* name, std::size_t name_length, SourcePosition macro,
                                 std::size_t macro_open_length, const char* attributes_text,
                                 CaseBody body, BenchFunction bench, CaseAttributes attributes) {
  return CaseRecord{name,
                    static_cast<std::uint32_t>(name_length),
                    macro.file,
                    macro.line,
                    name_column(macro.column, macro_open_length, name_length, attributes_text),
                    body,
                    bench,
                    attributes};
}

// Links a registered case into the program's list when the program starts; the list is sorted
// and checked once, before the run.
class Registration {
 public:
  explicit Registration(const CaseRecord& record) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  const CaseRecord* record;
  const Registration* next;
};

// The cases registered so far, most recent first.
const Registration* registered_cases() noexcept;

}  // namespace detail

}  // namespace testrun

#define TESTRUN_DETAIL_REGISTER(macro_open, name, body, bench, ...)                               \
  static constexpr ::testrun::detail::CaseRecord name##_testrun_case =                            \
      ::testrun::detail::record_case(                                                             \
          #name, sizeof(#name) - 1, ::testrun::SourcePosition::current(), sizeof(macro_open) - 1, \
          #__VA_ARGS__, body, bench, ::testrun::detail::case_attributes(__VA_ARGS__));            \
  static const ::testrun::detail::Registration name##_testrun_registration {                      \
    name##_testrun_case                                                                           \
  }
