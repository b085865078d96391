// The machinery behind the registration macros of testrun/testrun.hpp: the constant record a
// macro leaves for each case, the column arithmetic that finds the case's name from the position
// the compiler gives the macro, the link into the program's list of cases, and what a fixture
// case, a case per row and a case per type run. Test code uses the macros, never these names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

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
  std::int64_t time_limit_microseconds = NO_TIME_LIMIT_GIVEN;
  bool has_retries = false;  // testrun::retries was given
  std::uint32_t retries = 0;
  const char* tags = nullptr;  // none when null
};

constexpr void apply_attribute(CaseAttributes& attributes, Ignore attribute) {
  attributes.ignore = true;
  attributes.ignore_reason = attribute.reason;
}
constexpr void apply_attribute(CaseAttributes& attributes, ExpectPanic attribute) {
  attributes.should_panic = attribute.mode;
  attributes.expected_panic = attribute.expected;
}
constexpr void apply_attribute(CaseAttributes& attributes, Timeout attribute) {
  // Past about 292,000 years a limit is as good as none; so is a value that is not a number.
  constexpr double LONGEST_SECONDS = 9.2e12;
  if (!(attribute.seconds > 0) || attribute.seconds >= LONGEST_SECONDS) {
    attributes.time_limit_microseconds = 0;
    return;
  }
  const auto microseconds = static_cast<std::int64_t>(attribute.seconds * 1e6 + 0.5);
  attributes.time_limit_microseconds = microseconds < 1 ? 1 : microseconds;
}
constexpr void apply_attribute(CaseAttributes& attributes, TestKind kind) {
  attributes.kind = kind;
}
constexpr void apply_attribute(CaseAttributes& attributes, Retries attribute) {
  attributes.has_retries = true;
  attributes.retries = attribute.count;
}
constexpr void apply_attribute(CaseAttributes& attributes, Tags attribute) {
  attributes.tags = attribute.text;
}

template <typename... Attributes>
constexpr CaseAttributes case_attributes(Attributes... given) {
  CaseAttributes attributes;
  (apply_attribute(attributes, given), ...);
  return attributes;
}

// The cases one macro registers: one per row of a range, or one per type of a list. The runner
// asks for the rows and their labels when the program's cases are collected, before the run.
struct CaseFamily {
  std::size_t (*count)();
  // Writes the label of a row that has a `label` member and returns true; false otherwise.
  bool (*label)(DebugOut& out, std::size_t index);
  void (*body)(std::size_t index);
  const char* type_names;  // the types as written, for a case per type; else null
};

// A macro-registered case, as the build records it. The runner turns it into a TestDescriptor,
// or one per row or type of its family.
struct CaseRecord {
  const char* name;  // as written in the macro; for a name given as a text, the text's value
  std::uint32_t name_length;
  // How many columns the name takes in the source: the literal's, quotes and escapes included,
  // for a name given as a text.
  std::uint32_t written_length;
  const char* group;  // the fixture of a fixture case, as written; else null
  // How the compiler names a lambda where the macro stands, which shows the namespaces there;
  // null for a name given as a text, which is the whole name.
  const char* scope;
  // Where clang leaves inline namespaces out of that name: the type of a pointer to a class
  // declared where the macro stands, whose mangled name keeps them; else null.
  const std::type_info* place;
  const char* file;  // relative to the workspace root, as the build records it
  std::uint32_t line;
  std::uint32_t column;  // where the name starts, 1-based
  CaseBody body;         // exactly one of body, bench and family is set
  BenchFunction bench;
  const CaseFamily* family;
  CaseAttributes attributes;
};

// The length of a macro argument as written, from its stringified form, which is the argument's
// text exactly: the backslashes the preprocessor adds to write it as a literal are no part of
// its value.
constexpr std::size_t written_length(const char* stringified) {
  std::size_t length = 0;
  while (stringified[length] != '\0') {
    ++length;
  }
  return length;
}

// The length of what follows the name in `MACRO(lead, name, trail, more)`, written as
// clang-format writes it: each of trail and more after ", ", where it is not empty.
constexpr std::size_t trail_length(const char* trail, const char* more) {
  return (trail[0] == '\0' ? 0 : written_length(trail) + 2) +
         (more[0] == '\0' ? 0 : written_length(more) + 2);
}

// The column of a case's name in `MACRO(lead, name, trail, more)` (lead, trail and more may be
// empty, with their commas), from the position the compiler gives the macro: g++ names its
// first character, clang its closing parenthesis. A macro clang sees end on a later line than
// its name gets column 1 of that line rather than a column before the line's start.
constexpr std::uint32_t name_column(std::uint32_t macro_column, std::size_t macro_open_length,
                                    const char* lead, std::size_t name_length, const char* trail,
                                    const char* more) {
#if defined(__clang__)
  (void)macro_open_length;
  (void)lead;
  const std::size_t back = trail_length(trail, more) + name_length;
  return macro_column > back ? static_cast<std::uint32_t>(macro_column - back) : 1;
#else
  (void)name_length;
  (void)trail;
  (void)more;
  const std::size_t before = lead[0] == '\0' ? 0 : written_length(lead) + 2;
  return static_cast<std::uint32_t>(macro_column + macro_open_length + before);
#endif
}

// The record of `MACRO(lead, name, trail, more)` at the position the compiler gives the macro;
// written_name is the name as the preprocessor stringifies it.
constexpr CaseRecord record_case(const char* name, std::size_t name_length,
                                 const char* written_name, const char* group, const char* scope,
                                 const std::type_info* place, SourcePosition macro,
                                 std::size_t macro_open_length, const char* lead, const char* trail,
                                 const char* more, CaseBody body, BenchFunction bench,
                                 const CaseFamily* family, CaseAttributes attributes) {
  const std::size_t written = written_length(written_name);
  return CaseRecord{
      .name = name,
      .name_length = static_cast<std::uint32_t>(name_length),
      .written_length = static_cast<std::uint32_t>(written),
      .group = group,
      .scope = scope,
      .place = place,
      .file = macro.file,
      .line = macro.line,
      .column = name_column(macro.column, macro_open_length, lead, written, trail, more),
      .body = body,
      .bench = bench,
      .family = family,
      .attributes = attributes,
  };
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

// A case per row.

template <typename Rows>
concept row_range =
    range_like<std::remove_cvref_t<Rows>> || std::is_array_v<std::remove_cvref_t<Rows>>;

template <typename Rows, bool = row_range<Rows>>
struct RowParameter {
  using type = const std::remove_cvref_t<decltype(*begin_of(std::declval<const Rows&>()))>&;
};

template <typename Rows>
struct RowParameter<Rows, false> {
  static_assert(row_range<Rows>,
                "the rows of TESTRUN_CASE_EACH are an array or a range (anything a range-based "
                "for loop takes)");
  using type = int;
};

// How the body of a case per row takes its row.
template <typename Rows>
using RowOf = typename RowParameter<std::remove_reference_t<Rows>>::type;

template <typename Rows>
std::size_t row_count(const Rows& rows) {
  return length_of(rows);
}

template <typename Rows>
decltype(auto) row_at(const Rows& rows, std::size_t index) {
  auto position = begin_of(rows);
  if constexpr (requires { position += static_cast<std::ptrdiff_t>(index); }) {
    position += static_cast<std::ptrdiff_t>(index);
  } else {
    for (std::size_t step = 0; step < index; ++step) {
      ++position;
    }
  }
  return *position;
}

template <typename Row>
bool write_row_label(DebugOut& out, const Row& row) {
  if constexpr (requires { row.label; }) {
    write_part(out, row.label);
    return true;
  } else {
    (void)out;
    (void)row;
    return false;
  }
}

// A case per type.

template <typename... Types>
inline constexpr std::size_t type_count = sizeof...(Types);

// Where the item of a list as written ends: at the next comma outside brackets and literals,
// or at the end of the text. Inside (), [] and {}, a < or > is taken for a comparison.
constexpr std::size_t written_item_end(const char* text, std::size_t from) {
  int brackets = 0;
  int angles = 0;
  char quote = '\0';
  std::size_t at = from;
  for (; text[at] != '\0'; ++at) {
    const char c = text[at];
    if (quote != '\0') {
      if (c == '\\' && text[at + 1] != '\0') {
        ++at;
      } else if (c == quote) {
        quote = '\0';
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++brackets;
    } else if (c == ')' || c == ']' || c == '}') {
      --brackets;
    } else if (brackets == 0 && c == '<') {
      ++angles;
    } else if (brackets == 0 && c == '>') {
      --angles;
    } else if (c == ',' && brackets == 0 && angles == 0) {
      break;
    }
  }
  return at;
}

constexpr std::size_t written_item_count(const char* text) {
  std::size_t count = 1;
  for (std::size_t at = written_item_end(text, 0); text[at] != '\0';
       at = written_item_end(text, at + 1)) {
    ++count;
  }
  return count;
}

template <std::size_t Count>
std::size_t fixed_count() {
  return Count;
}

template <typename Bodies, typename... Types>
void run_type_body(std::size_t index) {
  constexpr CaseBody bodies[] = {&Bodies::template body<Types>...};
  bodies[index]();
}

template <typename Bodies, typename... Types>
constexpr CaseFamily type_family(const char* written) {
  return CaseFamily{&fixed_count<sizeof...(Types)>, nullptr, &run_type_body<Bodies, Types...>,
                    written};
}

// A fixture case: its steps, type-erased, so that the library runs them in order, tears down
// after a failed body, and keeps a failed check in tear-down from throwing out of a destructor.
struct FixtureSteps {
  void* (*set_up)();
  void (*body)(void* fixture);
  void (*tear_down)(void* fixture);
};

void run_fixture_steps(const FixtureSteps& steps);

template <typename Case>
void run_fixture() {
  static_assert(std::is_default_constructible_v<Case>,
                "the fixture of TESTRUN_FIXTURE_CASE is set up by its default constructor: give "
                "it one that the case can call");
  static constexpr FixtureSteps steps{
      []() -> void* { return new Case(); },
      [](void* fixture) { static_cast<Case*>(fixture)->testrun_body(); },
      [](void* fixture) { delete static_cast<Case*>(fixture); }};
  run_fixture_steps(steps);
}

}  // namespace detail

}  // namespace testrun

#if defined(_MSC_VER) && !defined(__clang__)
#define TESTRUN_DETAIL_SCOPE_NAME __FUNCSIG__
#else
#define TESTRUN_DETAIL_SCOPE_NAME __PRETTY_FUNCTION__
#endif

// clang names a lambda without each inline namespace around it but the innermost (g++ names them
// all), so under clang a case is placed by a class of its own, declared where the macro stands.
#if defined(__clang__) && defined(__GXX_RTTI)
#define TESTRUN_DETAIL_PLACE(id) &typeid(id##_testrun_place*)
#else
#define TESTRUN_DETAIL_PLACE(id) nullptr
#endif

// The record and the registration of `macro_open lead, name, trail, more)`.
#define TESTRUN_DETAIL_REGISTER(id, macro_open, lead, name, trail, more, group, body, bench, \
                                family, ...)                                                 \
  struct id##_testrun_place;                                                                 \
  TESTRUN_DETAIL_RECORD(                                                                     \
      id, #name, sizeof(#name) - 1, #name, [] { return TESTRUN_DETAIL_SCOPE_NAME; }(),       \
      TESTRUN_DETAIL_PLACE(id), macro_open, lead, trail, more, group, body, bench,           \
      family __VA_OPT__(, ) __VA_ARGS__)

// The same for a name given as its text and its length, written as written_name.
#define TESTRUN_DETAIL_RECORD(id, name, name_length, written_name, scope, place, macro_open, lead, \
                              trail, more, group, body, bench, family, ...)                        \
  static constexpr ::testrun::detail::CaseRecord id##_testrun_record =                             \
      ::testrun::detail::record_case(name, name_length, written_name, group, scope, place,         \
                                     ::testrun::SourcePosition::current(), sizeof(macro_open) - 1, \
                                     lead, trail, more, body, bench, family,                       \
                                     ::testrun::detail::case_attributes(__VA_ARGS__));             \
  static const ::testrun::detail::Registration id##_testrun_registration {                         \
    id##_testrun_record                                                                            \
  }

// The empty literals beside the text admit only string literals: a pointer to a text of the
// program would give its own size, not the text's. The name and the attributes come written as
// the macro was given them, before any macro in them is expanded.
#define TESTRUN_DETAIL_NAMED_CASE(id, text, written_text, written_attributes, ...)              \
  static void TESTRUN_DETAIL_JOIN(id, _testrun_body)();                                         \
  TESTRUN_DETAIL_RECORD(id, "" text "", sizeof("" text "") - 1, written_text, nullptr, nullptr, \
                        "TESTRUN_CASE_NAMED(", "", written_attributes, "", nullptr,             \
                        &TESTRUN_DETAIL_JOIN(id, _testrun_body), nullptr,                       \
                        nullptr __VA_OPT__(, ) __VA_ARGS__);                                    \
  static void TESTRUN_DETAIL_JOIN(id, _testrun_body)()

#define TESTRUN_DETAIL_FIXTURE_CASE(id, Fixture, name, ...)                                        \
  namespace {                                                                                      \
  struct id : Fixture {                                                                            \
    void testrun_body();                                                                           \
  };                                                                                               \
  }                                                                                                \
  TESTRUN_DETAIL_REGISTER(id, "TESTRUN_FIXTURE_CASE(", #Fixture, name, #__VA_ARGS__, "", #Fixture, \
                          &::testrun::detail::run_fixture<id>, nullptr,                            \
                          nullptr __VA_OPT__(, ) __VA_ARGS__);                                     \
  void id::testrun_body()
