// The steps of the parse that read the command line, with the settings that stand beneath an
// option: the time thresholds, the shuffle settings and the no-capture setting.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <variant>

#include "cli/numbers.hpp"
#include "cli/parse_steps.hpp"
#include "cli/setting_names.hpp"
#include "text/escaped_text.hpp"

namespace testrun {

namespace {

// Refused without -Z unstable-options, checked in this order.
constexpr std::array UNSTABLE_OPTIONS{
    Option::force_run_in_process, Option::exclude_should_panic, Option::fail_fast,
    Option::report_time,          Option::ensure_time,          Option::shuffle,
    Option::shuffle_seed};

// Shared by the check for unstable options and by `read_format`, so both refuse in the same words;
// `kind` is the noun put after the quoted name, as in `The "json" format`.
OptionsError development_only(std::string_view what, std::string_view kind) {
  return {"The \"" + std::string(what) + "\" " + std::string(kind) +
          " is only accepted on development builds of the runner, with -Z unstable-options"};
}

// Millisecond counts are signed, so a larger unsigned value would turn negative in the cast. It is
// capped instead: 18446744073709551615 becomes the largest count the type holds, and a huge
// threshold stays huge.
std::chrono::milliseconds to_milliseconds(std::uint64_t count) {
  constexpr auto largest = std::numeric_limits<std::chrono::milliseconds::rep>::max();
  return std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(std::min<std::uint64_t>(count, largest)));
}

// One side of the comma. Nothing is trimmed, so an empty part, a minus sign or a space as in "100,
// 500" is refused, while a leading "+" is accepted. The message quotes the part alone, not the
// whole setting.
Checked<std::uint64_t> threshold_part(std::string_view setting, std::string_view part) {
  const DecimalNumber number =
      parse_unsigned_decimal(part, std::numeric_limits<std::uint64_t>::max());
  if (!number.error.empty()) {
    return bad_setting("Duration value in variable " + std::string(setting) +
                       " is expected to be a number, but got " + escaped_text(part));
  }
  return number.value;
}

// Reads "warn,critical" in milliseconds: "100,500" warns at 100 ms and is critical at 500 ms. An
// unset setting gives `fallback` unchanged, but one that is set must give both numbers, so the
// empty text is refused for lacking a comma.
Checked<TimeThresholds> read_thresholds(const EnvironmentLookup& environment,
                                        std::string_view setting, TimeThresholds fallback) {
  const std::optional<std::string> text = environment(setting);
  if (!text) {
    return fallback;
  }
  const std::size_t comma = text->find(',');
  if (comma == std::string::npos) {
    return bad_setting("Duration variable " + std::string(setting) +
                       " expected to have 2 numbers separated by comma, but got " +
                       escaped_text(*text));
  }
  const std::string_view whole = *text;
  Checked<std::uint64_t> warn = threshold_part(setting, whole.substr(0, comma));
  if (auto* error = std::get_if<OptionsError>(&warn)) {
    return std::move(*error);
  }
  // Everything after the first comma belongs to the second part, so "1,2,3" is refused here with
  // "2,3" as the part that is no number.
  Checked<std::uint64_t> critical = threshold_part(setting, whole.substr(comma + 1));
  if (auto* error = std::get_if<OptionsError>(&critical)) {
    return std::move(*error);
  }
  // The raw numbers are compared, before `to_milliseconds` caps them, so a wrong order is still
  // noticed when both exceed the cap. Equal numbers pass.
  if (std::get<std::uint64_t>(warn) > std::get<std::uint64_t>(critical)) {
    return bad_setting("Test execution warn time should be less or equal to the critical time");
  }
  return TimeThresholds{to_milliseconds(std::get<std::uint64_t>(warn)),
                        to_milliseconds(std::get<std::uint64_t>(critical))};
}

// A setting that is present and is anything but "0".
bool setting_turns_on(const EnvironmentLookup& environment, std::string_view setting) {
  const std::optional<std::string> value = environment(setting);
  return value.has_value() && *value != "0";
}

}  // namespace

// Runs ahead of the steps that read these options, so without the switch they can store the flags
// unconditionally. With several unstable options given, the one named is the first in
// `UNSTABLE_OPTIONS`, whatever their order on the command line.
Refusal refuse_unstable_options(const ParseInputs& in, RunOptions& /*options*/) {
  if (in.unstable) {
    return std::nullopt;
  }
  for (const Option option : UNSTABLE_OPTIONS) {
    if (given(in.line, option)) {
      // The seed is the one entry of the list that takes a value, hence "option" rather than
      // "flag".
      return development_only(reported_name(option_row(option)),
                              option == Option::shuffle_seed ? "option" : "flag");
    }
  }
  return std::nullopt;
}

Refusal read_flags(const ParseInputs& in, RunOptions& options) {
  options.force_run_in_process = given(in.line, Option::force_run_in_process);
  options.exclude_should_panic = given(in.line, Option::exclude_should_panic);
  options.fail_fast = given(in.line, Option::fail_fast);
  options.show_output = given(in.line, Option::show_output);
  return std::nullopt;
}

// --report-time and --ensure-time, with the thresholds of each test kind from its setting.
Refusal read_time_options(const ParseInputs& in, RunOptions& options) {
  // Without either flag the three settings are not even looked up: `time_options` stays absent,
  // and a malformed threshold goes unreported.
  if (!given(in.line, Option::report_time) && !given(in.line, Option::ensure_time)) {
    return std::nullopt;
  }
  TimeOptions time{.enforce = given(in.line, Option::ensure_time)};
  // The pointers lead into `time`, so each kind's initial thresholds serve as the fallback and are
  // then overwritten in place. The settings are read in this order, and the first bad one ends the
  // step.
  const std::pair<std::string_view, TimeThresholds*> kinds[] = {
      {TIME_UNIT_SETTING, &time.unit},
      {TIME_INTEGRATION_SETTING, &time.integration},
      {TIME_DOC_SETTING, &time.doc}};
  for (const auto& [setting, thresholds] : kinds) {
    Checked<TimeThresholds> read = read_thresholds(in.environment, setting, *thresholds);
    if (auto* error = std::get_if<OptionsError>(&read)) {
      return std::move(*error);
    }
    *thresholds = std::get<TimeThresholds>(read);
  }
  // Stored only once all three settings have been read, so a refusal leaves `options.time_options`
  // untouched.
  options.time_options = time;
  return std::nullopt;
}

// --shuffle and --shuffle-seed, or their settings under -Z unstable-options.
Refusal read_shuffle(const ParseInputs& in, RunOptions& options) {
  options.shuffle = given(in.line, Option::shuffle) ||
                    (in.unstable && setting_turns_on(in.environment, SHUFFLE_SETTING));
  // A seed on the command line wins outright: the setting is then not read, so a bad value there
  // does no harm. A seed does not turn shuffling on; `options.shuffle` depends only on the line
  // above.
  if (const std::optional<std::string> seed = value_of(in.line, Option::shuffle_seed)) {
    const DecimalNumber number =
        parse_unsigned_decimal(*seed, std::numeric_limits<std::uint64_t>::max());
    if (!number.error.empty()) {
      return OptionsError{"argument for --shuffle-seed must be a number (error: " +
                          std::string(number.error) + ")"};
    }
    options.shuffle_seed = number.value;
  } else if (in.unstable) {
    if (const std::optional<std::string> setting = in.environment(SHUFFLE_SEED_SETTING)) {
      const DecimalNumber number =
          parse_unsigned_decimal(*setting, std::numeric_limits<std::uint64_t>::max());
      if (!number.error.empty()) {
        // A bad setting, not a plain refusal as for the option above: the two kinds of error are
        // reported differently.
        return bad_setting(quoted_setting(SHUFFLE_SEED_SETTING, *setting) +
                           ", should be a number.");
      }
      options.shuffle_seed = number.value;
    }
  }
  return std::nullopt;
}

// Which cases: the filters, --skip, --exact, --list, ignored cases, tests and benchmarks.
Refusal read_selection(const ParseInputs& in, RunOptions& options) {
  options.exact = given(in.line, Option::exact);
  options.list = given(in.line, Option::list);
  options.skip = in.line.of(Option::skip);
  options.bench = given(in.line, Option::bench);
  // `--bench` alone turns tests off and `--bench --test` runs both. Without `--bench` tests run
  // anyway, so `--test` by itself changes nothing.
  options.run_tests = !options.bench || given(in.line, Option::test);
  options.filters = in.line.free_arguments;
  options.logfile = value_of(in.line, Option::logfile);
  const bool include_ignored = given(in.line, Option::include_ignored);
  const bool only_ignored = given(in.line, Option::ignored);
  if (include_ignored && only_ignored) {
    return OptionsError{"the options --include-ignored and --ignored are mutually exclusive"};
  }
  options.ignored_mode = include_ignored ? IgnoredMode::include
                         : only_ignored  ? IgnoredMode::only
                                         : IgnoredMode::normal;
  return std::nullopt;
}

// Both spellings of the flag count the same. Unlike the shuffle setting, this one needs no
// unstable switch; "0" leaves capture on, but the empty text turns it off.
Refusal read_capture(const ParseInputs& in, RunOptions& options) {
  options.no_capture = given(in.line, Option::no_capture) || given(in.line, Option::nocapture) ||
                       setting_turns_on(in.environment, NOCAPTURE_SETTING);
  return std::nullopt;
}

Refusal read_test_threads(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> threads = value_of(in.line, Option::test_threads);
  if (!threads.has_value()) {
    return std::nullopt;
  }
  // The bound is the largest `std::size_t`, so the cast below loses nothing even where that type
  // is narrower than 64 bits.
  const DecimalNumber number =
      parse_unsigned_decimal(*threads, std::numeric_limits<std::size_t>::max());
  if (!number.error.empty()) {
    return OptionsError{"argument for --test-threads must be a number > 0 (error: " +
                        std::string(number.error) + ")"};
  }
  // Zero is a well-formed number to the parser, so it needs its own check; "+0" and "00" end here
  // too.
  if (number.value == 0) {
    return OptionsError{"argument for --test-threads must not be 0"};
  }
  options.test_threads = static_cast<std::size_t>(number.value);
  return std::nullopt;
}

// The match is exact and case-sensitive: "Always" is refused, as is an empty value. An absent
// option means the same as "auto".
Refusal read_color(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> color = value_of(in.line, Option::color);
  if (!color.has_value() || *color == "auto") {
    options.color = ColorChoice::automatic;
  } else if (*color == "always") {
    options.color = ColorChoice::always;
  } else if (*color == "never") {
    options.color = ColorChoice::never;
  } else {
    return OptionsError{"argument for --color must be auto, always, or never (was " +
                        escaped_text(*color) + ")"};
  }
  return std::nullopt;
}

// --format, or -q for terse; json and junit only under -Z unstable-options.
Refusal read_format(const ParseInputs& in, RunOptions& options) {
  const std::optional<std::string> format = value_of(in.line, Option::format);
  if (!format.has_value()) {
    // `-q` counts only when `--format` is absent: `-q --format pretty` gives the pretty format.
    options.format = given(in.line, Option::quiet) ? OutputFormat::terse : OutputFormat::pretty;
  } else if (*format == "pretty") {
    options.format = OutputFormat::pretty;
  } else if (*format == "terse") {
    options.format = OutputFormat::terse;
  } else if (*format == "json" || *format == "junit") {
    // Checked here because `--format` itself is stable and only these two values are not, so a
    // list of options could not express it.
    if (!in.unstable) {
      return development_only(*format, "format");
    }
    options.format = *format == "json" ? OutputFormat::json : OutputFormat::junit;
  } else {
    return OptionsError{"argument for --format must be pretty, terse, json or junit (was " +
                        escaped_text(*format) + ")"};
  }
  return std::nullopt;
}

}  // namespace testrun
