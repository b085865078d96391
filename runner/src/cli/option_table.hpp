// The runner's options in registration order, which is also the order of the help.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace testrun {

// Every option, in registration order. Options are looked up by enumerator, never by name, so
// a misspelt option does not compile.
enum class Option {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable_options,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,  // the last option
};

inline constexpr std::size_t OPTION_COUNT = static_cast<std::size_t>(Option::nocapture) + 1;

constexpr std::size_t option_index(Option option) {
  return static_cast<std::size_t>(option);
}

struct OptionRow {
  Option option = {};                // the enumerator the row stands for in the table
  std::string_view short_name = {};  // one character, or empty
  std::string_view long_name = {};   // empty for an option with a short name only
  std::string_view value_hint = {};  // empty for a flag
  bool takes_value = false;
  bool repeatable = false;
  bool hidden = false;  // accepted but never shown in the help
  std::string_view description = {};
};

// One row per option, at the index of its enumerator.
std::span<const OptionRow> option_table();

const OptionRow& option_row(Option option);

// The name repetitions are reported under: the long name when there is one.
std::string_view reported_name(const OptionRow& row);

// One option's help row: names and value hint, padded to the description column (or followed
// by a line break and the padding when they reach it), then the description laid out in
// rows of at most 54 characters.
std::string help_row(const OptionRow& option);

// The help: usage line, one row per visible option, and the closing notes. `program` is the
// first process argument, absent when the process received no arguments at all.
std::string help_text(std::optional<std::string_view> program);

}  // namespace testrun
