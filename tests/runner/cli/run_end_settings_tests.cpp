// The settings that judge a run's end beyond its cases' results: a selection of nothing, and
// a run whose cases all skipped.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_end_settings.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// Feeds the map to the reader through a lookup and folds what comes back into one text, so that a
// row needs one string whether the settings are accepted or refused. The kind of a refusal is part
// of the text: a right message under the wrong kind reads "refusal: ..." and fails the row.
std::string read_from(const std::map<std::string, std::string>& settings) {
  const auto read = testrun::read_run_end_settings(
      [&settings](std::string_view name) -> std::optional<std::string> {
        const auto found = settings.find(std::string(name));
        // An absent name gives no value, while a name set to "" gives an empty string. The rows
        // rely on the difference: unset keeps the default, empty is refused.
        return found == settings.end() ? std::nullopt : std::optional(found->second);
      });
  // `get_if` gives null when the settings were accepted, which leaves `RunEndSettings` for the
  // `std::get` below.
  if (const auto* error = std::get_if<testrun::OptionsError>(&read)) {
    return std::string(error->kind == testrun::OptionsError::Kind::bad_setting ? "bad setting"
                                                                               : "refusal") +
           ": " + error->message;
  }
  const auto& ending = std::get<testrun::RunEndSettings>(read);
  // The first operand has to be a `std::string`, as two string literals can't be joined with `+`.
  // `fail` with status 77 reads "empty fails, skips end 77".
  return std::string(ending.empty_selection_fails ? "empty fails" : "empty passes") + ", " +
         (ending.skip_status ? "skips end " + std::to_string(*ending.skip_status) : "skips pass");
}

}  // namespace

TESTRUN_CASE(run_end_settings_take_their_words_and_statuses_only) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // Starts with the backtick that closes the quoted value, so a row puts its value right before
  // it; with an empty value the two backticks meet.
  const std::string skip_status_should =
      "`, should be an exit status from 1 to 255 other than 101.";
  // The refused statuses lie just outside the range, 0 and 256, or on the excluded 101.
  // 18446744073709551693 is 2^64 + 77: a reader that let the number wrap would take it for the
  // valid status 77.
  const std::vector<Row> rows{
      {"unset", {}, "empty passes, skips pass"},
      {"fail", {{"TESTRUN_EMPTY_SELECTION", "fail"}}, "empty fails, skips pass"},
      {"pass", {{"TESTRUN_EMPTY_SELECTION", "pass"}}, "empty passes, skips pass"},
      {"a word of its own",
       {{"TESTRUN_EMPTY_SELECTION", "FAIL"}},
       "bad setting: TESTRUN_EMPTY_SELECTION is `FAIL`, should be `fail` or `pass`."},
      {"empty selection empty",
       {{"TESTRUN_EMPTY_SELECTION", ""}},
       "bad setting: TESTRUN_EMPTY_SELECTION is ``, should be `fail` or `pass`."},
      {"a forged line shows escaped",
       {{"TESTRUN_EMPTY_SELECTION", "fail\nerror: forged"}},
       "bad setting: TESTRUN_EMPTY_SELECTION is `fail\\nerror: forged`, should be `fail` or "
       "`pass`."},
      {"both",
       {{"TESTRUN_EMPTY_SELECTION", "fail"}, {"TESTRUN_SKIP_STATUS", "77"}},
       "empty fails, skips end 77"},
      {"lowest", {{"TESTRUN_SKIP_STATUS", "1"}}, "empty passes, skips end 1"},
      {"highest", {{"TESTRUN_SKIP_STATUS", "255"}}, "empty passes, skips end 255"},
      {"the success status",
       {{"TESTRUN_SKIP_STATUS", "0"}},
       "bad setting: TESTRUN_SKIP_STATUS is `0" + skip_status_should},
      {"the failure status",
       {{"TESTRUN_SKIP_STATUS", "101"}},
       "bad setting: TESTRUN_SKIP_STATUS is `101" + skip_status_should},
      {"past a byte",
       {{"TESTRUN_SKIP_STATUS", "256"}},
       "bad setting: TESTRUN_SKIP_STATUS is `256" + skip_status_should},
      {"past 64 bits",
       {{"TESTRUN_SKIP_STATUS", "18446744073709551693"}},
       "bad setting: TESTRUN_SKIP_STATUS is `18446744073709551693" + skip_status_should},
      {"negative",
       {{"TESTRUN_SKIP_STATUS", "-77"}},
       "bad setting: TESTRUN_SKIP_STATUS is `-77" + skip_status_should},
      {"skip status empty",
       {{"TESTRUN_SKIP_STATUS", ""}},
       "bad setting: TESTRUN_SKIP_STATUS is `" + skip_status_should},
      {"spaces",
       {{"TESTRUN_SKIP_STATUS", " 77"}},
       "bad setting: TESTRUN_SKIP_STATUS is ` 77" + skip_status_should},
  };
  for (const Row& row : rows) {
    check_row(row.label, read_from(row.environment), row.expected);
  }
}
