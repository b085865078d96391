// What the runner knows of one registered case: a constant of the build that the runner only
// reads. testrun/table.hpp describes how a program lists its cases in such a table; the runner's
// own records of a result use these types without the checks' headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "testrun/case_kind.hpp"

namespace testrun {

// Whether a case passes only when its body stops with a failure.
struct ShouldPanic {
  ShouldPanicMode mode = ShouldPanicMode::no;
  // With yes_with_message: the text the failure message must contain.
  std::string_view expected = {};
};

// What a case body reports back to the runner: no failure text means it passed.
struct TestResult {
  std::optional<std::string> failure;
};

using TestFunction = TestResult (*)();

// The body of one of the cases a macro registers per row or per type: one function for all of
// them, told which case it runs by its index.
struct IndexedBody {
  void (*body)(std::size_t index) = nullptr;
  std::size_t index = 0;

  // Null when it has no function, as the other bodies of a descriptor are.
  friend constexpr bool operator==(const IndexedBody& indexed, std::nullptr_t) {
    return indexed.body == nullptr;
  }
};

// One registered case. Every value is a constant of the build; the runner only reads it.
struct TestDescriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message = std::nullopt;
  std::string_view source_path;  // relative to the workspace root, as the build records it
  std::uint32_t start_line = 0;  // where the case's function name stands, 1-based
  std::uint32_t start_col = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_col = 0;  // just past the last character of the function name
  ShouldPanic should_panic = {};
  // How often the case runs again after a failure; absent: as the TESTRUN_RETRIES setting says.
  std::optional<std::uint32_t> retries = std::nullopt;
  bool compile_fail = false;
  bool no_run = false;
  TestKind kind = TestKind::unknown;
  std::variant<TestFunction, BenchFunction, CaseBody, IndexedBody> function = TestFunction{nullptr};
  // The case's own time limit: NO_TIME_LIMIT_GIVEN leaves it to the run's (TESTRUN_TIMEOUT); 0
  // is no limit.
  std::int64_t time_limit_microseconds = NO_TIME_LIMIT_GIVEN;
  // The case's tags, each in square brackets ("[db][slow]"), by which TESTRUN_TAGS selects
  // cases; the JSON listing shows them.
  std::string_view tags = {};
};

}  // namespace testrun
