// The process facts the runner reads from the platform: environment settings, which must be
// valid Unicode, and the process arguments.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

#ifndef _WIN32
// Checks two facts read from the platform: environment values come back only when they are valid
// UTF-8, and the argument list begins with this program's own path. The first case sets one probe
// variable to each row's bytes in turn, reads it back, and removes it at the end.
TESTRUN_CASE(environment_values_must_be_unicode) {
  // The refused rows include well-shaped sequences with forbidden meanings: c0 af is a slash
  // spread over two bytes, ed a0 80 is U+D800, and f4 90 80 80 is U+110000, one past the last code
  // point.
  const struct {
    std::string label;
    const char* value;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain", "1", "1"},
      {"empty is present", "", ""},
      {"valid multi-byte", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"stray continuation byte", "\x80", std::nullopt},
      {"truncated sequence", "\xc3", std::nullopt},
      {"overlong form", "\xc0\xaf", std::nullopt},
      {"surrogate", "\xed\xa0\x80", std::nullopt},
      {"above U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
      {"invalid lead byte", "\xff", std::nullopt},
  };
  const std::string name = "TESTRUN_OPTIONS_TESTS_PROBE";
  for (const auto& row : cases) {
    ::setenv(name.c_str(), row.value, 1);
    check_row(row.label, testrun::platform::environment_variable(name), row.expected);
  }
  ::unsetenv(name.c_str());
  // An invalid value and an absent one both read as nullopt.
  TESTRUN_ASSERT_EQ(testrun::platform::environment_variable(name), std::optional<std::string>());
}
#endif

TESTRUN_CASE(process_arguments_start_with_the_program) {
  const std::vector<std::string> arguments = testrun::platform::process_arguments();
  const std::string& program = testrun::element_at(arguments, 0);
  // Only the end is compared, since the folder depends on the build.
  TESTRUN_ASSERT_AS(program.ends_with("process_tests") || program.ends_with("process_tests.exe"),
                    "argument 0 is the path of this program");
}
