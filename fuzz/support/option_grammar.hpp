// A reference of the runner's command line for the command-line oracle: the option grammar
// and the processing steps as the user guide states them, written as a plain scan over a name
// table of its own, without the parser's code. It gives the same kind of outcome as the
// parser: options, help, a refusal message, or the message of an internal failure.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "reference_utf8.hpp"

namespace fuzz::option_grammar {

using Settings = std::map<std::string, std::string, std::less<>>;

// The kind decides what else counts: the message for the two failing kinds, the options for
// Kind::options, and neither for help.
struct Outcome {
  enum class Kind { options, help, refusal, internal_failure } kind = Kind::options;
  std::string message;  // refusal and internal_failure
  testrun::RunOptions options;
};

namespace detail {

// An entry has a long name, a short one or both. An empty long name and a zero short name mean
// "none", and the scans in parse must skip them rather than match them.
struct Name {
  std::string_view long_name;
  char short_name;  // 0 when there is none
  bool takes_value;
  bool repeatable;
};

// Registration order; repetitions are reported in this order.
constexpr std::array<Name, 24> NAMES{{
    {"include-ignored", 0, false, false},
    {"ignored", 0, false, false},
    {"force-run-in-process", 0, false, false},
    {"exclude-should-panic", 0, false, false},
    {"test", 0, false, false},
    {"bench", 0, false, false},
    {"list", 0, false, false},
    {"fail-fast", 0, false, false},
    {"help", 'h', false, false},
    {"logfile", 0, true, false},
    {"no-capture", 0, false, false},
    {"test-threads", 0, true, false},
    {"skip", 0, true, true},
    {"quiet", 'q', false, false},
    {"exact", 0, false, false},
    {"color", 0, true, false},
    {"format", 0, true, false},
    {"show-output", 0, false, false},
    {"", 'Z', true, false},
    {"report-time", 0, false, false},
    {"ensure-time", 0, false, false},
    {"shuffle", 0, false, false},
    {"shuffle-seed", 0, true, false},
    {"nocapture", 0, false, false},
}};

// The order matters: when several of these are given without -Z, the first in this list is named
// in the refusal. For "--shuffle --fail-fast" that is "fail-fast".
constexpr std::array<std::string_view, 7> UNSTABLE_ONLY{
    "force-run-in-process", "exclude-should-panic", "fail-fast",
    "report-time",          "ensure-time",          "shuffle",
    "shuffle-seed"};

// Both spellings of an option share one key, so "-q --quiet" counts as the same option given
// twice.
inline std::string key_of(const Name& name) {
  return name.long_name.empty() ? std::string(1, name.short_name) : std::string(name.long_name);
}

// The value of a decimal number, or the reason it is refused.
struct Decimal {
  // An empty reason means success. On a refusal the value is 0, so callers have to test the reason
  // first.
  std::uint64_t value = 0;
  std::string reason;
};

inline Decimal decimal(std::string_view text) {
  if (text.empty()) {
    return {0, "cannot parse integer from empty string"};
  }
  // One plus sign is accepted, so "+5" is 5. A lone "+" and "++5" fail the digit test below, as do
  // a minus sign and spaces.
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return {0, "invalid digit found in string"};
  }
  // Leading zeros are dropped so that the length says something about the size: "007" becomes "7",
  // and "000" is zero at once.
  const std::size_t first_significant = text.find_first_not_of('0');
  if (first_significant == std::string_view::npos) {
    return {0, {}};
  }
  const std::string_view digits = text.substr(first_significant);
  const std::string largest = std::to_string(std::numeric_limits<std::uint64_t>::max());
  // Digit strings of equal length sort as their numbers do. 18446744073709551615 passes and
  // 18446744073709551616 is refused, so std::stoull below gets nothing out of range and cannot
  // throw.
  if (digits.size() > largest.size() ||
      (digits.size() == largest.size() && digits > std::string_view(largest))) {
    return {0, "number too large to fit in target type"};
  }
  return {std::stoull(std::string(digits)), {}};
}

// A value from outside as a refusal shows it, written from the user guide's rule rather than
// from the runner's code: a quote, a backslash and the line-shaping characters get a backslash
// escape of their own, every other C0 control character, DEL and the C1 controls (U+0080 to
// U+009F, two bytes in UTF-8) the form \u{hex} with lowercase digits; everything else, invalid
// bytes included, stands as it is.
inline std::string shown(std::string_view value) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const char* named = byte == '"'    ? "\\\""
                        : byte == '\\' ? "\\\\"
                        : byte == '\n' ? "\\n"
                        : byte == '\r' ? "\\r"
                        : byte == '\t' ? "\\t"
                        : byte == 0    ? "\\0"
                                       : nullptr;
    if (named != nullptr) {
      out += named;
      continue;
    }
    unsigned code = byte;
    // A C2 byte counts as the start of a C1 control just when the next byte is 80 to 9F. A C2 at
    // the end, or the pair C2 A0, is copied byte by byte.
    const bool c1 = byte == 0xC2 && i + 1 < value.size() &&
                    static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(value[i + 1]) <= 0x9F;
    if (c1) {
      code = static_cast<unsigned char>(value[++i]);
    } else if (byte >= 0x20 && byte != 0x7F) {
      out += static_cast<char>(byte);
      continue;
    }
    out += "\\u{";
    if (code >= 0x10) {
      out += HEX[code >> 4];
    }
    out += HEX[code & 0xF];
    out += '}';
  }
  return out;
}

// Thrown by thresholds and turned into an internal_failure outcome by parse, so that a bad
// variable ends the processing from within the helper.
struct Failure {
  std::string message;
};

// An unset variable gives the fallback. A set one must hold both numbers, warning first:
// "500,1000" warns at 500 ms and is critical at 1000 ms.
inline testrun::TimeThresholds thresholds(const Settings& settings, const std::string& name,
                                          testrun::TimeThresholds fallback) {
  const auto found = settings.find(name);
  if (found == settings.end()) {
    return fallback;
  }
  const std::string& text = found->second;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) {
    throw Failure{"Duration variable " + name +
                  " expected to have 2 numbers separated by comma, but got " + shown(text)};
  }
  std::uint64_t parts[2] = {};
  // The split is at the first comma, so "1,2,3" leaves "2,3" as the second piece, which is refused
  // as not being a number.
  const std::string pieces[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    // The first piece is judged first, so with two bad pieces the message quotes the first one.
    // The reason from decimal is not shown.
    const Decimal number = decimal(pieces[i]);
    if (!number.reason.empty()) {
      throw Failure{"Duration value in variable " + name + " is expected to be a number, but got " +
                    shown(pieces[i])};
    }
    parts[i] = number.value;
  }
  // Equal times are allowed. The comparison uses the numbers as given, before they are held to the
  // range of the count type.
  if (parts[0] > parts[1]) {
    throw Failure{"Test execution warn time should be less or equal to the critical time"};
  }
  // Milliseconds beyond the count type's range are held as its largest value.
  const auto held = [](std::uint64_t count) {
    constexpr auto largest = std::numeric_limits<std::chrono::milliseconds::rep>::max();
    return std::chrono::milliseconds(
        count > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(count));
  };
  return {held(parts[0]), held(parts[1])};
}

}  // namespace detail

// The first check that fails supplies the message, so the order of the steps is part of the
// reference: the scan, repetitions, help, then the values. Moving a check changes the outcome of
// command lines with two mistakes.
inline Outcome parse(const std::vector<std::string>& arguments, const Settings& settings) {
  using detail::NAMES;
  const auto refusal = [](std::string message) {
    return Outcome{Outcome::Kind::refusal, std::move(message), {}};
  };

  // Every occurrence by the option's key; free arguments in order.
  std::map<std::string, std::vector<std::string>> given;
  std::vector<std::string> free_arguments;
  bool only_free = false;
  // The first argument is the program's name and is not scanned.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After "--" every argument is free, even a second "--" or one that looks like an option.
    if (only_free) {
      free_arguments.push_back(argument);
      continue;
    }
    if (argument == "--") {
      only_free = true;
      continue;
    }
    if (argument.size() >= 3 && argument.compare(0, 2, "--") == 0) {
      const std::string body = argument.substr(2);
      const std::size_t equals = body.find('=');
      // Without an equals sign the position is npos and the whole body is the name.
      const std::string name = body.substr(0, equals);
      const detail::Name* found = nullptr;
      for (const detail::Name& candidate : NAMES) {
        // The test for an empty name keeps "--=x" from matching the Z entry, whose long name is
        // empty.
        if (!name.empty() && candidate.long_name == name) {
          found = &candidate;
        }
      }
      if (found == nullptr) {
        return refusal("Unrecognized option: '" + detail::shown(name) + "'");
      }
      if (!found->takes_value) {
        // The sign alone is enough for a refusal, so "--list=" is refused although nothing follows
        // it.
        if (equals != std::string::npos) {
          return refusal("Option '" + name + "' does not take an argument");
        }
        // A flag stores an empty text for each occurrence, which lets repetitions be counted in
        // the same way as for options with values.
        given[detail::key_of(*found)].emplace_back();
      } else if (equals != std::string::npos) {
        // Only the first equals sign separates: "--skip=a=b" has the value "a=b", and "--skip="
        // has an empty one.
        given[detail::key_of(*found)].push_back(body.substr(equals + 1));
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, so "--skip --" skips "--" and does
        // not end the options.
        given[detail::key_of(*found)].push_back(arguments[++i]);
      } else {
        return refusal("Argument to option '" + name + "' missing");
      }
      continue;
    }
    // A lone "-" is too short for this branch and becomes a free argument.
    if (argument.size() >= 2 && argument[0] == '-') {
      // Several short options may share one argument: "-qZabc" is -q followed by -Z with the value
      // "abc".
      for (std::size_t at = 1; at < argument.size();) {
        // One character: a well-formed sequence, or the ill-formed prefix a decoder replaces.
        const std::size_t length = utf8::decode(argument, at).length;
        const std::string name = argument.substr(at, length);
        at += length;
        const detail::Name* found = nullptr;
        for (const detail::Name& candidate : NAMES) {
          // Entries without a short name hold 0, which would otherwise match a NUL character in
          // the argument.
          if (candidate.short_name != 0 && name == std::string(1, candidate.short_name)) {
            found = &candidate;
          }
        }
        if (found == nullptr) {
          return refusal("Unrecognized option: '" + detail::shown(name) + "'");
        }
        if (!found->takes_value) {
          given[detail::key_of(*found)].emplace_back();
          continue;
        }
        if (at < argument.size()) {
          given[detail::key_of(*found)].push_back(argument.substr(at));
        } else if (i + 1 < arguments.size()) {
          given[detail::key_of(*found)].push_back(arguments[++i]);
        } else {
          return refusal("Argument to option '" + name + "' missing");
        }
        // The value has used up the rest of the argument or the next one, so no further letters
        // are read here.
        break;
      }
      continue;
    }
    free_arguments.push_back(argument);
  }
  // Repetitions are looked for after the whole scan, so an unrecognized option anywhere takes
  // precedence over them.
  for (const detail::Name& name : NAMES) {
    const auto found = given.find(detail::key_of(name));
    if (!name.repeatable && found != given.end() && found->second.size() > 1) {
      return refusal("Option '" + detail::key_of(name) + "' given more than once");
    }
  }

  const auto has = [&](std::string_view key) { return given.count(std::string(key)) > 0; };
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    const auto found = given.find(std::string(key));
    if (found == given.end()) {
      return std::nullopt;
    }
    // Repetitions have been refused by now, so apart from the repeatable skip the first value is
    // the sole one.
    return found->second.front();
  };
  // A variable that is set but empty counts as present, which matters for TESTRUN_UNSTABLE, where
  // presence is all that is asked.
  const auto setting = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
  const auto development_only = [&](std::string_view what, std::string_view kind) {
    return refusal("The \"" + std::string(what) + "\" " + std::string(kind) +
                   " is only accepted on development builds of the runner, with -Z "
                   "unstable-options");
  };

  // Help comes before any value is looked at, so "--help --color=blue" gives help, while a
  // repeated --help has already been refused.
  if (has("help")) {
    return Outcome{Outcome::Kind::help, {}, {}};
  }

  Outcome outcome;
  testrun::RunOptions& options = outcome.options;
  bool unstable = false;
  if (const std::optional<std::string> z = value("Z")) {
    if (!setting("TESTRUN_UNSTABLE")) {
      return refusal(
          "the option `Z` is only accepted on development builds of the runner; set the "
          "TESTRUN_UNSTABLE environment variable to enable it");
    }
    if (*z != "unstable-options") {
      return refusal("Unrecognized option to `Z`");
    }
    unstable = true;
  }
  if (!unstable) {
    for (const std::string_view option : detail::UNSTABLE_ONLY) {
      if (has(option)) {
        return development_only(option, option == "shuffle-seed" ? "option" : "flag");
      }
    }
  }
  options.force_run_in_process = has("force-run-in-process");
  options.exclude_should_panic = has("exclude-should-panic");
  options.fail_fast = has("fail-fast");
  try {
    // The time variables are read just when one of these flags is given; otherwise a malformed one
    // goes unnoticed.
    if (has("report-time") || has("ensure-time")) {
      const testrun::TimeOptions defaults;
      testrun::TimeOptions time;
      time.enforce = has("ensure-time");
      // The three variables are read in this order, and the first malformed one gives the message.
      time.unit = detail::thresholds(settings, "TESTRUN_TIME_UNIT", defaults.unit);
      time.integration =
          detail::thresholds(settings, "TESTRUN_TIME_INTEGRATION", defaults.integration);
      time.doc = detail::thresholds(settings, "TESTRUN_TIME_DOC", defaults.doc);
      options.time_options = time;
    }
  } catch (const detail::Failure& failure) {
    return Outcome{Outcome::Kind::internal_failure, failure.message, {}};
  }
  const std::optional<std::string> shuffle_setting = setting("TESTRUN_SHUFFLE");
  // The variable takes effect with unstable options enabled, and any text other than "0" turns
  // shuffling on, an empty one included.
  options.shuffle = has("shuffle") || (unstable && shuffle_setting && *shuffle_setting != "0");
  // The option wins over the variable, which is then not even parsed. A bad number is a refusal
  // when it comes from the option and an internal failure when it comes from the variable.
  if (const std::optional<std::string> seed = value("shuffle-seed")) {
    const detail::Decimal number = detail::decimal(*seed);
    if (!number.reason.empty()) {
      return refusal("argument for --shuffle-seed must be a number (error: " + number.reason + ")");
    }
    options.shuffle_seed = number.value;
  } else if (const std::optional<std::string> seed_setting = setting("TESTRUN_SHUFFLE_SEED");
             unstable && seed_setting) {
    const detail::Decimal number = detail::decimal(*seed_setting);
    if (!number.reason.empty()) {
      return Outcome{
          Outcome::Kind::internal_failure,
          "TESTRUN_SHUFFLE_SEED is `" + detail::shown(*seed_setting) + "`, should be a number.",
          {}};
    }
    options.shuffle_seed = number.value;
  }
  options.exact = has("exact");
  options.list = has("list");
  if (has("skip")) {
    options.skip = given["skip"];
  }
  options.bench = has("bench");
  // Tests run unless --bench is given alone; "--bench --test" asks for both.
  options.run_tests = !options.bench || has("test");
  options.filters = free_arguments;
  options.logfile = value("logfile");
  // Checked after the seed, so a bad seed is reported before this conflict.
  if (has("include-ignored") && has("ignored")) {
    return refusal("the options --include-ignored and --ignored are mutually exclusive");
  }
  options.ignored_mode = has("include-ignored") ? testrun::IgnoredMode::include
                         : has("ignored")       ? testrun::IgnoredMode::only
                                                : testrun::IgnoredMode::normal;
  const std::optional<std::string> no_capture_setting = setting("TESTRUN_NOCAPTURE");
  // The two spellings are separate entries with separate keys, so giving both is not a repetition.
  // This variable needs no unstable options.
  options.no_capture =
      has("no-capture") || has("nocapture") || (no_capture_setting && *no_capture_setting != "0");
  if (const std::optional<std::string> threads = value("test-threads")) {
    const detail::Decimal number = detail::decimal(*threads);
    if (!number.reason.empty()) {
      return refusal("argument for --test-threads must be a number > 0 (error: " + number.reason +
                     ")");
    }
    // "0", "+0" and "000" are all valid numbers for decimal, so zero needs a refusal of its own.
    if (number.value == 0) {
      return refusal("argument for --test-threads must not be 0");
    }
    options.test_threads = number.value;
  }
  if (const std::optional<std::string> color = value("color")) {
    if (*color == "auto") {
      options.color = testrun::ColorChoice::automatic;
    } else if (*color == "always") {
      options.color = testrun::ColorChoice::always;
    } else if (*color == "never") {
      options.color = testrun::ColorChoice::never;
    } else {
      return refusal("argument for --color must be auto, always, or never (was " +
                     detail::shown(*color) + ")");
    }
  }
  if (const std::optional<std::string> format = value("format")) {
    if (*format == "pretty") {
      options.format = testrun::OutputFormat::pretty;
    } else if (*format == "terse") {
      options.format = testrun::OutputFormat::terse;
    } else if (*format == "json" || *format == "junit") {
      // The name is recognized first, so a known format without unstable options is told apart
      // from an unknown one.
      if (!unstable) {
        return development_only(*format, "format");
      }
      options.format =
          *format == "json" ? testrun::OutputFormat::json : testrun::OutputFormat::junit;
    } else {
      return refusal("argument for --format must be pretty, terse, json or junit (was " +
                     detail::shown(*format) + ")");
    }
  } else if (has("quiet")) {
    // Quiet has an effect just when no format is given: "--format pretty -q" stays pretty.
    options.format = testrun::OutputFormat::terse;
  }
  options.show_output = has("show-output");
  return outcome;
}

}  // namespace fuzz::option_grammar
