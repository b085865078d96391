// The steps of the parse that read the settings no option sets: the runner's own and those of
// an engine that runs the program. Each reads one setting (the shard reads its two) into its
// field, or refuses it with the value escaped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "base/exit_status.hpp"
#include "cli/numbers.hpp"
#include "cli/parse_steps.hpp"
#include "cli/setting_names.hpp"
#include "text/escaped_text.hpp"

namespace testrun {

namespace {

constexpr int LARGEST_SKIP_STATUS = 255;

template <typename Value>
struct SettingWord {
  std::string_view word;
  Value value;
};

constexpr std::array<SettingWord<bool>, 2> ANNOTATION_WORDS{{{"github", true}, {"0", false}}};
constexpr std::array<SettingWord<Isolation>, 3> ISOLATION_WORDS{
    {{"none", Isolation::none},
     {"after-crash", Isolation::after_crash},
     {"always", Isolation::always}}};
constexpr std::array<SettingWord<bool>, 2> STATUS_WORDS{{{"0", false}, {"1", true}}};
constexpr std::array<SettingWord<bool>, 2> EMPTY_SELECTION_WORDS{{{"fail", true}, {"pass", false}}};

// A setting that takes one of a few words: the field keeps its value when the setting is unset;
// any other value (the empty one too) is a bad setting, whose message lists the words, found
// where the setting's step reads it.
template <typename Value, std::size_t count>
Refusal read_word(const ParseInputs& in, std::string_view setting,
                  const std::array<SettingWord<Value>, count>& words, Value& field,
                  SourcePosition position = SourcePosition::current()) {
  const std::optional<std::string> value = in.environment(setting);
  if (!value.has_value()) {
    return std::nullopt;
  }
  std::string listed;
  for (std::size_t i = 0; i < count; ++i) {
    if (*value == words[i].word) {
      field = words[i].value;
      return std::nullopt;
    }
    const std::string_view before = i == 0 ? "" : i + 1 == count ? " or " : ", ";
    listed += std::string(before) + "`" + std::string(words[i].word) + "`";
  }
  return bad_setting(quoted_setting(setting, *value) + ", should be " + listed + ".", position);
}

// No file has an empty name: an empty value is a setting cleared by hand.
std::optional<std::string> path_setting(const ParseInputs& in, std::string_view setting) {
  std::optional<std::string> value = in.environment(setting);
  if (value.has_value() && value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// The time limit of a case whose attributes give none; empty or 0 for none.
Refusal read_case_time_limit(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> setting = in.environment(TIMEOUT_SETTING);
  if (!setting.has_value() || setting->empty()) {
    return std::nullopt;
  }
  const std::optional<std::chrono::microseconds> limit = parse_seconds(*setting);
  if (!limit.has_value()) {
    return bad_setting(quoted_setting(TIMEOUT_SETTING, *setting) +
                       ", should be a number of seconds.");
  }
  if (limit->count() > 0) {
    options.case_time_limit = *limit;
  }
  return std::nullopt;
}

// A count of retries, 0 (no retries) when unset.
Refusal read_retries(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> setting = in.environment(RETRIES_SETTING);
  if (!setting.has_value()) {
    return std::nullopt;
  }
  const DecimalNumber number =
      parse_unsigned_decimal(*setting, std::numeric_limits<std::uint32_t>::max());
  if (!number.error.empty()) {
    return bad_setting(quoted_setting(RETRIES_SETTING, *setting) +
                       ", should be a number of retries from 0 to 4294967295.");
  }
  options.retries = static_cast<std::uint32_t>(number.value);
  return std::nullopt;
}

// Both shard settings or neither: a malformed one, one out of range or one without its partner
// is refused, as the engine's own fault rather than the runner's.
Refusal read_shard(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> total_text = in.environment(TOTAL_SHARDS_SETTING);
  const std::optional<std::string> index_text = in.environment(SHARD_INDEX_SETTING);
  if (!total_text.has_value() && !index_text.has_value()) {
    return std::nullopt;
  }
  if (!index_text.has_value()) {
    return OptionsError{quoted_setting(TOTAL_SHARDS_SETTING, *total_text) + ", but " +
                        std::string(SHARD_INDEX_SETTING) + " is not set"};
  }
  if (!total_text.has_value()) {
    return OptionsError{quoted_setting(SHARD_INDEX_SETTING, *index_text) + ", but " +
                        std::string(TOTAL_SHARDS_SETTING) + " is not set"};
  }
  const DecimalNumber total = parse_unsigned_decimal(*total_text, SIZE_MAX);
  if (!total.error.empty() || total.value == 0) {
    return OptionsError{quoted_setting(TOTAL_SHARDS_SETTING, *total_text) +
                        ", should be a positive integer"};
  }
  const DecimalNumber index = parse_unsigned_decimal(*index_text, SIZE_MAX);
  if (!index.error.empty() || index.value >= total.value) {
    return OptionsError{quoted_setting(SHARD_INDEX_SETTING, *index_text) +
                        ", should be a number below " + std::string(TOTAL_SHARDS_SETTING) + " (" +
                        escaped_text(*total_text) + ")"};
  }
  options.shard = Shard{.index = static_cast<std::size_t>(index.value),
                        .total = static_cast<std::size_t>(total.value)};
  return std::nullopt;
}

// The engine's files, taken as they are (opening them is the run's job), and its filter, which
// stands in only for a command line that names no filter.
Refusal read_engine_files_and_filter(const ParseInputs& in, RunOptions& options) {
  options.xml_output_file = path_setting(in, XML_OUTPUT_FILE_SETTING);
  options.marker_files.premature_exit_file = path_setting(in, PREMATURE_EXIT_FILE_SETTING);
  if (options.shard.has_value()) {
    options.marker_files.shard_status_file = path_setting(in, SHARD_STATUS_FILE_SETTING);
  }
  if (options.filters.empty()) {
    if (std::optional<std::string> filter = in.environment(TEST_FILTER_SETTING)) {
      options.filters.push_back(std::move(*filter));
    }
  }
  return std::nullopt;
}

// `github` turns the annotations of failures on and `0` off; unset, they are on when
// GITHUB_ACTIONS is exactly `true`.
Refusal read_annotations(const ParseInputs& in, RunOptions& options) {
  options.failure_annotations =
      in.environment(GITHUB_ACTIONS_SETTING) == std::optional<std::string>("true");
  return read_word(in, ANNOTATIONS_SETTING, ANNOTATION_WORDS, options.failure_annotations);
}

Refusal read_isolation(const ParseInputs& in, RunOptions& options) {
  return read_word(in, ISOLATION_SETTING, ISOLATION_WORDS, options.isolation);
}

// Any path but the empty one, which names no file.
Refusal read_trace_file(const ParseInputs& in, RunOptions& options) {
  options.trace_file = in.environment(TRACE_FILE_SETTING);
  if (options.trace_file.has_value() && options.trace_file->empty()) {
    return bad_setting(quoted_setting(TRACE_FILE_SETTING, "") + ", should be the path of a file.");
  }
  return std::nullopt;
}

Refusal read_status_line(const ParseInputs& in, RunOptions& options) {
  return read_word(in, STATUS_SETTING, STATUS_WORDS, options.status_line);
}

Refusal read_empty_selection(const ParseInputs& in, RunOptions& options) {
  return read_word(in, EMPTY_SELECTION_SETTING, EMPTY_SELECTION_WORDS,
                   options.empty_selection_fails);
}

// An exit status from 1 to 255 other than the failure status, so that it tells a skip from a
// pass and from a failure.
Refusal read_skip_status(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> value = in.environment(SKIP_STATUS_SETTING);
  if (!value.has_value()) {
    return std::nullopt;
  }
  const DecimalNumber status = parse_unsigned_decimal(*value, LARGEST_SKIP_STATUS);
  if (!status.error.empty() || status.value == 0 || status.value == FAILURE_EXIT_STATUS) {
    return bad_setting(quoted_setting(SKIP_STATUS_SETTING, *value) +
                       ", should be an exit status from 1 to 255 other than " +
                       std::to_string(FAILURE_EXIT_STATUS) + ".");
  }
  options.skip_status = static_cast<int>(status.value);
  return std::nullopt;
}

// A tag expression; unset or empty: no case is selected out by its tags.
Refusal read_tag_selection(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> setting = in.environment(TAGS_SETTING);
  if (!setting.has_value() || setting->empty()) {
    return std::nullopt;
  }
  auto parsed = parse_tag_expression(*setting);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return bad_setting(quoted_setting(TAGS_SETTING, *setting) +
                       ", should be tags in square brackets, a comma between alternatives and "
                       "`~` before a tag a case must not have, such as `[db][slow],~[net]`: " +
                       *problem + ".");
  }
  options.tag_selection = std::move(std::get<TagExpression>(parsed));
  return std::nullopt;
}

}  // namespace testrun
