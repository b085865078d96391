/*
 * Turns the process arguments and the environment settings into RunOptions, a help text or an
 * error, in two passes. First read_command_line sorts the raw arguments into one list of texts per
 * option plus the free arguments, without judging any value. Then process runs a fixed list of
 * steps that read this CommandLine and the environment, and fill in one shared RunOptions. A step
 * that returns an OptionsError ends the parsing, and the half-filled options are dropped. The -Z
 * switch is settled before the first step because later steps depend on it, and a request for help
 * is answered between the two passes.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "cli/option_table.hpp"
#include "text/escaped_text.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// Only the presence of this setting is tested, so even "0" or an empty text allows -Z. The
// settings read through setting_turns_on treat "0" as off.
constexpr std::string_view UNSTABLE_SETTING = "TESTRUN_UNSTABLE";
constexpr std::string_view NOCAPTURE_SETTING = "TESTRUN_NOCAPTURE";
constexpr std::string_view SHUFFLE_SETTING = "TESTRUN_SHUFFLE";
constexpr std::string_view SHUFFLE_SEED_SETTING = "TESTRUN_SHUFFLE_SEED";
constexpr std::string_view TIME_UNIT_SETTING = "TESTRUN_TIME_UNIT";
constexpr std::string_view TIME_INTEGRATION_SETTING = "TESTRUN_TIME_INTEGRATION";
constexpr std::string_view TIME_DOC_SETTING = "TESTRUN_TIME_DOC";
constexpr std::string_view TIMEOUT_SETTING = "TESTRUN_TIMEOUT";
constexpr std::string_view RETRIES_SETTING = "TESTRUN_RETRIES";

constexpr std::string_view UNSTABLE_VALUE = "unstable-options";

// Refused without -Z unstable-options, checked in this order.
constexpr std::array UNSTABLE_OPTIONS{
    Option::force_run_in_process, Option::exclude_should_panic, Option::fail_fast,
    Option::report_time,          Option::ensure_time,          Option::shuffle,
    Option::shuffle_seed};

// What the arguments gave: for every option, one entry per occurrence (an empty text for a
// flag), and the free arguments in order.
struct CommandLine {
  // Indexed by option_index. An empty list means the option was not given; a list holding one
  // empty text means a flag, or a value written as empty, as in "--skip=".
  std::array<std::vector<std::string>, OPTION_COUNT> occurrences;
  std::vector<std::string> free_arguments;

  std::vector<std::string>& of(Option option) { return occurrences[option_index(option)]; }
  const std::vector<std::string>& of(Option option) const {
    return occurrences[option_index(option)];
  }
};

// The option a name written on the command line stands for, if any.
std::optional<Option> find_option(std::string_view name, bool is_short) {
  // An empty name would find a row that lacks that kind of name, such as the long name of -Z.
  if (name.empty()) {
    return std::nullopt;
  }
  for (const OptionRow& row : option_table()) {
    // A short name is compared with one whole character and a long name with the whole text up to
    // any "=", so abbreviations do not match. Hidden rows are found like the others.
    if ((is_short ? row.short_name : row.long_name) == name) {
      return row.option;
    }
  }
  return std::nullopt;
}

// Bytes of the character starting at `at`: a well-formed UTF-8 sequence, or the ill-formed
// bytes that a lossy decoding replaces with one U+FFFD, so that a short option group of any
// bytes can be read and a stray byte never joins the character before it.
std::size_t character_length(std::string_view text, std::size_t at) {
  // The loop over a short option group advances by this length, so it has to be at least 1 for
  // every position inside the text.
  return decode_utf8_at(text, at).length;
}

// The name is whatever the user typed and may hold any bytes, so it goes through escaped_text. The
// name given to missing_argument has already matched a row of the table and is printed as it is.
OptionsError unrecognized(std::string_view name) {
  return {"Unrecognized option: '" + escaped_text(name) + "'"};
}

OptionsError missing_argument(std::string_view name) {
  return {"Argument to option '" + std::string(name) + "' missing"};
}

using ReadResult = std::variant<CommandLine, OptionsError>;

// Walks the arguments once and stops at the first that cannot be read. Values are stored as text
// and judged later by the processing steps, so an unknown option is reported before a bad value
// that stands earlier on the line.
ReadResult read_command_line(std::span<const std::string> arguments) {
  CommandLine line;
  const std::size_t count = arguments.size();
  bool options_ended = false;
  // Index 0 is the program path. With no arguments at all the loop does not run and the result is
  // an empty CommandLine.
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& argument = arguments[i];
    if (options_ended) {
      // After the first "--" nothing is read as an option, so a second "--" or a text such as
      // "--exact" becomes a free argument.
      line.free_arguments.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument.size() > 2 && argument.starts_with("--")) {
      // The first "=" ends the name, and later ones belong to the value: in "--skip=a=b" it is at
      // 6, so the name is the 4 characters "skip" and the value is "a=b". The two leading dashes
      // keep the position at 2 or more, so the subtraction cannot wrap. "--=x" gives an empty
      // name, which find_option rejects.
      const std::size_t equals = argument.find('=');
      const std::string name =
          argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const std::optional<Option> option = find_option(name, false);
      if (!option) {
        return unrecognized(name);
      }
      std::vector<std::string>& occurrences = line.of(*option);
      if (!option_row(*option).takes_value) {
        if (equals != std::string::npos) {
          return OptionsError{"Option '" + name + "' does not take an argument"};
        }
        // The empty text marks one occurrence, which is what given and the check for repetitions
        // count.
        occurrences.emplace_back();
      } else if (equals != std::string::npos) {
        occurrences.push_back(argument.substr(equals + 1));
      } else if (i + 1 < count) {
        // The next argument is taken as the value whatever it looks like, even when it starts with
        // a dash or is "--". Advancing i keeps the loop from reading it again as an option.
        occurrences.push_back(arguments[++i]);
      } else {
        return missing_argument(name);
      }
    } else if (argument.size() > 1 && argument.front() == '-') {
      // One dash starts a group of one-character options. Flags are taken one after another until
      // the group ends or an option that takes a value uses up the rest.
      std::size_t at = 1;
      while (at < argument.size()) {
        const std::size_t length = character_length(argument, at);
        const std::string name = argument.substr(at, length);
        at += length;
        const std::optional<Option> option = find_option(name, true);
        if (!option) {
          return unrecognized(name);
        }
        std::vector<std::string>& occurrences = line.of(*option);
        if (!option_row(*option).takes_value) {
          occurrences.emplace_back();
        } else if (at < argument.size()) {
          // The rest of the group is the value, so "-Zunstable-options" equals "-Z
          // unstable-options". An "=" after the short name is not a separator here and stays in
          // the value.
          occurrences.push_back(argument.substr(at));
          break;
        } else if (i + 1 < count) {
          occurrences.push_back(arguments[++i]);
        } else {
          return missing_argument(name);
        }
      }
    } else {
      // Besides plain words, this takes an empty argument and a lone "-", which are too short for
      // the branches above.
      line.free_arguments.push_back(argument);
    }
  }
  // Repetitions are judged once every argument is read, in the order of the table.
  for (const OptionRow& row : option_table()) {
    // An unknown option or a missing value anywhere on the line is therefore reported before a
    // repetition.
    if (!row.repeatable && line.of(row.option).size() > 1) {
      return OptionsError{"Option '" + std::string(reported_name(row)) + "' given more than once"};
    }
  }
  return line;
}

// True also for an option whose value is empty, since the occurrence itself is what counts.
bool given(const CommandLine& line, Option option) {
  return !line.of(option).empty();
}

// Returns the first occurrence, which is the only one for an option whose row is not repeatable.
// For a repeatable option the later values would be lost, which is why read_selection takes the
// whole list for --skip.
std::optional<std::string> value_of(const CommandLine& line, Option option) {
  const std::vector<std::string>& values = line.of(option);
  if (values.empty()) {
    return std::nullopt;
  }
  return values.front();
}

OptionsError development_only(std::string_view what, std::string_view kind) {
  return {"The \"" + std::string(what) + "\" " + std::string(kind) +
          " is only accepted on development builds of the runner, with -Z unstable-options"};
}

// The position is a default argument, so it is evaluated for each call and stands for the place
// that found the bad value. Passing through another helper without handing the position on would
// report that helper instead.
OptionsError bad_setting(std::string message, SourcePosition position = SourcePosition::current()) {
  return {std::move(message), OptionsError::Kind::bad_setting, position};
}

// A value read from the command line or a setting, or why it cannot be had.
template <typename Value>
using Checked = std::variant<Value, OptionsError>;

// Counts above the largest value of the signed representation are cut to it, since the plain cast
// would turn them into negative durations.
std::chrono::milliseconds to_milliseconds(std::uint64_t count) {
  constexpr auto largest = std::numeric_limits<std::chrono::milliseconds::rep>::max();
  return std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(std::min<std::uint64_t>(count, largest)));
}

Checked<std::uint64_t> threshold_part(std::string_view setting, std::string_view part) {
  const DecimalNumber number =
      parse_unsigned_decimal(part, std::numeric_limits<std::uint64_t>::max());
  if (!number.error.empty()) {
    return bad_setting("Duration value in variable " + std::string(setting) +
                       " is expected to be a number, but got " + escaped_text(part));
  }
  return number.value;
}

// An unset setting keeps the fallback, but one that is present must hold both numbers. "50,100" is
// read as 50 and 100; an empty text has no comma and fails, and so do "50, 100" for its space and
// "10,20,30", whose second part is "20,30".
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
  // The view lets both parts be cut out without copying. They point into text, which has to stay
  // alive until they are parsed.
  const std::string_view whole = *text;
  Checked<std::uint64_t> warn = threshold_part(setting, whole.substr(0, comma));
  if (auto* error = std::get_if<OptionsError>(&warn)) {
    return std::move(*error);
  }
  Checked<std::uint64_t> critical = threshold_part(setting, whole.substr(comma + 1));
  if (auto* error = std::get_if<OptionsError>(&critical)) {
    return std::move(*error);
  }
  // Equal times pass. The raw counts are compared before to_milliseconds limits them, so two
  // different oversized numbers are still told apart.
  if (std::get<std::uint64_t>(warn) > std::get<std::uint64_t>(critical)) {
    return bad_setting("Test execution warn time should be less or equal to the critical time");
  }
  return TimeThresholds{to_milliseconds(std::get<std::uint64_t>(warn)),
                        to_milliseconds(std::get<std::uint64_t>(critical))};
}

// A setting that is present and is anything but "0".
bool setting_turns_on(const EnvironmentLookup& environment, std::string_view setting) {
  // An empty value counts as on, because only the exact text "0" turns the setting off.
  const std::optional<std::string> value = environment(setting);
  return value.has_value() && *value != "0";
}

// What every step of processing reads.
struct ProcessInputs {
  // The references are borrowed from the caller of process, so a step must not keep them beyond
  // its own call.
  const CommandLine& line;
  const EnvironmentLookup& environment;
  bool unstable;  // -Z unstable-options, allowed by its setting
};

using Refusal = std::optional<OptionsError>;

// -Z: accepted only with its setting, and only with the one value.
Checked<bool> read_unstable_switch(const CommandLine& line, const EnvironmentLookup& environment) {
  // No -Z means false rather than an error. The setting is checked before the value, so an unknown
  // -Z value without the setting gets the message about the setting.
  const std::optional<std::string> z = value_of(line, Option::unstable_options);
  if (!z.has_value()) {
    return false;
  }
  if (!environment(UNSTABLE_SETTING)) {
    return OptionsError{
        "the option `Z` is only accepted on development builds of the runner; set the " +
        std::string(UNSTABLE_SETTING) + " environment variable to enable it"};
  }
  if (*z != UNSTABLE_VALUE) {
    return OptionsError{"Unrecognized option to `Z`"};
  }
  return true;
}

Refusal refuse_unstable_options(const ProcessInputs& in, RunOptions& /*options*/) {
  if (in.unstable) {
    return std::nullopt;
  }
  for (const Option option : UNSTABLE_OPTIONS) {
    if (given(in.line, option)) {
      return development_only(reported_name(option_row(option)),
                              option == Option::shuffle_seed ? "option" : "flag");
    }
  }
  return std::nullopt;
}

Refusal read_flags(const ProcessInputs& in, RunOptions& options) {
  options.force_run_in_process = given(in.line, Option::force_run_in_process);
  options.exclude_should_panic = given(in.line, Option::exclude_should_panic);
  options.fail_fast = given(in.line, Option::fail_fast);
  options.show_output = given(in.line, Option::show_output);
  return std::nullopt;
}

// --report-time and --ensure-time, with the thresholds of each test kind from its setting.
Refusal read_time_options(const ProcessInputs& in, RunOptions& options) {
  // Without either option time_options stays absent and the three time settings are not looked up,
  // so a malformed one goes unreported.
  if (!given(in.line, Option::report_time) && !given(in.line, Option::ensure_time)) {
    return std::nullopt;
  }
  TimeOptions time{.enforce = given(in.line, Option::ensure_time)};
  // Each setting is paired with the field it fills, whose default serves as the fallback. The
  // order decides which of several bad settings is reported.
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
  options.time_options = time;
  return std::nullopt;
}

// --shuffle and --shuffle-seed, or their settings under -Z unstable-options.
Refusal read_shuffle(const ProcessInputs& in, RunOptions& options) {
  // The setting needs in.unstable here, while the flag was already refused without it by
  // refuse_unstable_options.
  options.shuffle = given(in.line, Option::shuffle) ||
                    (in.unstable && setting_turns_on(in.environment, SHUFFLE_SETTING));
  // A seed on the command line wins, and the setting is then not even looked up. A bad one is a
  // refusal, whereas a bad setting has the bad_setting kind. A seed alone leaves options.shuffle
  // as it was.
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
        return bad_setting(std::string(SHUFFLE_SEED_SETTING) + " is `" + escaped_text(*setting) +
                           "`, should be a number.");
      }
      options.shuffle_seed = number.value;
    }
  }
  return std::nullopt;
}

// Which cases: the filters, --skip, --exact, --list, ignored cases, tests and benchmarks.
Refusal read_selection(const ProcessInputs& in, RunOptions& options) {
  options.exact = given(in.line, Option::exact);
  options.list = given(in.line, Option::list);
  options.skip = in.line.of(Option::skip);
  options.bench = given(in.line, Option::bench);
  // Tests run unless --bench is given alone: no option or --test gives true, --bench gives false,
  // and --bench with --test gives true for both kinds.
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

// Either option or the setting is enough, and unlike the shuffle setting this one works without -Z
// unstable-options.
Refusal read_capture(const ProcessInputs& in, RunOptions& options) {
  options.no_capture = given(in.line, Option::no_capture) || given(in.line, Option::nocapture) ||
                       setting_turns_on(in.environment, NOCAPTURE_SETTING);
  return std::nullopt;
}

// When the option is absent test_threads stays empty, which tells later code that no number was
// asked for. The limit passed to the parser is that of size_t, so the cast below loses nothing.
Refusal read_test_threads(const ProcessInputs& in, RunOptions& options) {
  const std::optional<std::string> threads = value_of(in.line, Option::test_threads);
  if (!threads.has_value()) {
    return std::nullopt;
  }
  const DecimalNumber number =
      parse_unsigned_decimal(*threads, std::numeric_limits<std::size_t>::max());
  if (!number.error.empty()) {
    return OptionsError{"argument for --test-threads must be a number > 0 (error: " +
                        std::string(number.error) + ")"};
  }
  // Zero is a well-formed number to parse_unsigned_decimal, so it needs its own check.
  if (number.value == 0) {
    return OptionsError{"argument for --test-threads must not be 0"};
  }
  options.test_threads = static_cast<std::size_t>(number.value);
  return std::nullopt;
}

// The words are compared exactly, so "Always" is refused. A missing option and "auto" give the
// same result.
Refusal read_color(const ProcessInputs& in, RunOptions& options) {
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
Refusal read_format(const ProcessInputs& in, RunOptions& options) {
  const std::optional<std::string> format = value_of(in.line, Option::format);
  if (!format.has_value()) {
    // -q matters only when --format is absent: "-q --format pretty" gives pretty.
    options.format = given(in.line, Option::quiet) ? OutputFormat::terse : OutputFormat::pretty;
  } else if (*format == "pretty") {
    options.format = OutputFormat::pretty;
  } else if (*format == "terse") {
    options.format = OutputFormat::terse;
  } else if (*format == "json" || *format == "junit") {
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

// The time limit of a case whose attributes give none; 0 for none.
Refusal read_case_time_limit(const ProcessInputs& in, RunOptions& options) {
  const std::optional<std::string> setting = in.environment(TIMEOUT_SETTING);
  // An empty setting counts as unset here, while read_retries reports an empty one as a bad
  // setting.
  if (!setting.has_value() || setting->empty()) {
    return std::nullopt;
  }
  const std::optional<std::chrono::microseconds> limit = parse_seconds(*setting);
  if (!limit.has_value()) {
    return bad_setting(std::string(TIMEOUT_SETTING) + " is `" + escaped_text(*setting) +
                       "`, should be a number of seconds.");
  }
  // "0" or "0.0" leaves the limit absent. A tiny value such as "0.0000001" still sets one, because
  // parse_seconds rounds it up to 1 microsecond.
  if (limit->count() > 0) {
    options.case_time_limit = *limit;
  }
  return std::nullopt;
}

// TESTRUN_RETRIES: a count of retries, 0 (no retries) when unset.
Refusal read_retries(const ProcessInputs& in, RunOptions& options) {
  const std::optional<std::string> setting = in.environment(RETRIES_SETTING);
  if (!setting.has_value()) {
    return std::nullopt;
  }
  const DecimalNumber number =
      parse_unsigned_decimal(*setting, std::numeric_limits<std::uint32_t>::max());
  if (!number.error.empty()) {
    return bad_setting(std::string(RETRIES_SETTING) + " is `" + escaped_text(*setting) +
                       "`, should be a number of retries from 0 to 4294967295.");
  }
  // The cast cannot lose bits, because the parser was given the largest uint32 value as its limit.
  options.retries = static_cast<std::uint32_t>(number.value);
  return std::nullopt;
}

using ProcessStep = Refusal (*)(const ProcessInputs& in, RunOptions& options);

// The steps in the order their refusals are checked: a command line with several faults is
// refused for the first.
constexpr ProcessStep PROCESS_STEPS[] = {refuse_unstable_options,
                                         read_flags,
                                         read_time_options,
                                         read_shuffle,
                                         read_selection,
                                         read_capture,
                                         read_test_threads,
                                         read_color,
                                         read_format,
                                         read_case_time_limit,
                                         read_retries};

// A new option is filled in by a function added to PROCESS_STEPS, and its place there sets which
// error wins. The -Z switch is read first because ProcessInputs carries its result to each step.
ParseOutcome process(const CommandLine& line, const EnvironmentLookup& environment) {
  Checked<bool> unstable = read_unstable_switch(line, environment);
  if (auto* error = std::get_if<OptionsError>(&unstable)) {
    return std::move(*error);
  }
  const ProcessInputs in{line, environment, std::get<bool>(unstable)};
  RunOptions options;
  for (const ProcessStep step : PROCESS_STEPS) {
    if (Refusal refusal = step(in, options)) {
      return std::move(*refusal);
    }
  }
  return options;
}

}  // namespace

// The error texts are views of string literals, so they stay valid after the call. max must be at
// least 9, or the subtraction in the overflow check could wrap.
DecimalNumber parse_unsigned_decimal(std::string_view text, std::uint64_t max) {
  if (text.empty()) {
    return {.error = "cannot parse integer from empty string"};
  }
  std::string_view digits = text;
  // One leading plus is dropped: "+5" gives 5, while "+" and "++5" are refused as invalid digits.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {.error = "invalid digit found in string"};
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests whether value * 10 + digit would pass max, without computing it. With max 4294967295
    // and value 429496729, digit 5 gives a bound of 429496729 and is accepted; digit 6 gives
    // 429496728 and is refused.
    if (value > (max - digit) / 10) {
      return {.error = "number too large to fit in target type"};
    }
    value = value * 10 + digit;
  }
  return {.value = value};
}

// Splits at the first point, so a second one lands in the fraction and fails the digit check. ".5"
// and "5." are accepted, because one side may be empty; "", "." and signed numbers are not.
std::optional<std::chrono::microseconds> parse_seconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto all_digits = [](std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) {
    return std::nullopt;
  }
  // A limit of more than a century is refused: nobody means it, and it would not fit.
  constexpr std::uint64_t MOST_SECONDS = 100ull * 366 * 24 * 3600;
  // Checking after each digit keeps the running value small enough that no length of input can
  // overflow it. The bound is 3162240000 seconds, which as microseconds still fits a signed 64-bit
  // count.
  std::uint64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    if (seconds > MOST_SECONDS) {
      return std::nullopt;
    }
  }
  // Microseconds: the first six digits of the fraction, rounded up by what follows, so that a
  // limit is never 0 unless it is written as 0.
  std::uint64_t micros = 0;
  // Missing digits count as zeros, so the fraction of "1.5" becomes 500000 and the result is
  // 1500000 microseconds.
  for (std::size_t i = 0; i < 6; ++i) {
    micros =
        micros * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
  }
  // Only a nonzero digit after the sixth rounds up. "0.9999999" gives 999999 + 1 = 1000000, which
  // the sum below carries into a full second.
  if (fraction.size() > 6 && fraction.find_first_not_of('0', 6) != std::string_view::npos) {
    ++micros;
  }
  return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1'000'000 + micros));
}

// The first argument is used only for the usage line of the help.
ParseOutcome parse_run_options(std::span<const std::string> arguments,
                               const EnvironmentLookup& environment) {
  ReadResult read = read_command_line(arguments);
  if (OptionsError* error = std::get_if<OptionsError>(&read)) {
    return std::move(*error);
  }
  // This refers into read, which has to outlive the call to process.
  const CommandLine& line = std::get<CommandLine>(read);
  // Help is answered before any value or setting is judged, so it works beside a bad --color or a
  // refused unstable option. An error from reading the line itself still comes first.
  if (given(line, Option::help)) {
    return HelpRequested{help_text(
        arguments.empty() ? std::nullopt : std::optional<std::string_view>(arguments.front()))};
  }
  return process(line, environment);
}

}  // namespace testrun
