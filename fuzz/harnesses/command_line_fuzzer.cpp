// The command line and the environment settings: fields become arguments after a program
// path; a field that starts with a byte 0x01 to 0x07 is the setting of that number instead
// (the rest of the field is its value). The parse must agree with the reference grammar on the
// kind of outcome, the message and every option value, and give the same on a second call.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "fields.hpp"
#include "option_grammar.hpp"
#include "oracle.hpp"

namespace {

// Turns the fuzz input into an argument list and a map of settings, gives both to
// testrun::parse_run_options and to fuzz::option_grammar::parse, and compares the outcomes. parsed
// and reference bring the two outcome types into one Result, which same compares and result_text
// prints after a difference. option_fields decides what counts as a difference and options_text
// what a report shows, so a new option belongs in both. The order of the names below is part of
// the input format: byte 0x01 selects TESTRUN_UNSTABLE, 0x07 TESTRUN_TIME_DOC.
constexpr std::string_view SETTING_NAMES[] = {
    "TESTRUN_UNSTABLE",  "TESTRUN_NOCAPTURE",        "TESTRUN_SHUFFLE",  "TESTRUN_SHUFFLE_SEED",
    "TESTRUN_TIME_UNIT", "TESTRUN_TIME_INTEGRATION", "TESTRUN_TIME_DOC",
};

// A space follows each item, so an empty list prints "[]" and still differs from a list that holds
// one empty string.
std::string list_text(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    text += fuzz::shown(item) + " ";
  }
  return text + "]";
}

// Warn before critical, as bare counts of the duration's own unit: 50 and 100 print as "50/100".
std::string thresholds_text(const testrun::TimeThresholds& pair) {
  return std::to_string(pair.warn.count()) + "/" + std::to_string(pair.critical.count());
}

// Every field of the options, so that any difference shows.
std::string options_text(const testrun::RunOptions& options) {
  std::ostringstream out;
  // The enumerations have no stream output, so they are cast and show as numbers; the optional
  // fields show "none" when unset.
  out << "list=" << options.list << " filters=" << list_text(options.filters)
      << " exact=" << options.exact << " skip=" << list_text(options.skip)
      << " ignored_mode=" << static_cast<int>(options.ignored_mode)
      << " exclude_should_panic=" << options.exclude_should_panic
      << " force_run_in_process=" << options.force_run_in_process << " bench=" << options.bench
      << " run_tests=" << options.run_tests
      << " logfile=" << (options.logfile ? fuzz::shown(*options.logfile) : "none")
      << " no_capture=" << options.no_capture << " color=" << static_cast<int>(options.color)
      << " format=" << static_cast<int>(options.format) << " show_output=" << options.show_output
      << " test_threads=" << (options.test_threads ? std::to_string(*options.test_threads) : "none")
      << " shuffle=" << options.shuffle
      << " shuffle_seed=" << (options.shuffle_seed ? std::to_string(*options.shuffle_seed) : "none")
      << " fail_fast=" << options.fail_fast << " time_options=";
  if (options.time_options) {
    out << "enforce:" << options.time_options->enforce
        << ",unit:" << thresholds_text(options.time_options->unit)
        << ",integration:" << thresholds_text(options.time_options->integration)
        << ",doc:" << thresholds_text(options.time_options->doc);
  } else {
    out << "none";
  }
  return out.str();
}

const std::string HELP_START = "Usage: prog [OPTIONS] [FILTERS...]\n\nOptions:\n";

// A parse outcome in the form both sides are compared in; the text is built only to report a
// difference, since building it on every input would cost more than the parse.
struct Result {
  // The message stays empty for help and options, and the options keep their defaults for the
  // other kinds, so results of one kind can be compared member by member.
  enum class Kind { help, refusal, internal_failure, options } kind = Kind::options;
  std::string message;
  testrun::RunOptions options;
};

auto time_fields(const testrun::TimeOptions& time) {
  // A tuple of copies, not std::tie: option_fields passes in the temporary that value_or returns,
  // and references into it would dangle once that function returned.
  return std::tuple(time.enforce, time.unit.warn, time.unit.critical, time.integration.warn,
                    time.integration.critical, time.doc.warn, time.doc.critical);
}

// Every field options_text shows, so that equal here means equal texts.
auto option_fields(const testrun::RunOptions& options) {
  // The tied part holds references, so the result must not outlive the options passed in; same
  // uses it within one expression. has_value is compared as well, because value_or makes missing
  // time options look like default ones.
  return std::tuple_cat(
      std::tie(options.list, options.filters, options.exact, options.skip, options.ignored_mode,
               options.exclude_should_panic, options.force_run_in_process, options.bench,
               options.run_tests, options.logfile, options.no_capture, options.color,
               options.format, options.show_output, options.test_threads, options.shuffle,
               options.shuffle_seed, options.fail_fast),
      std::tuple(options.time_options.has_value(),
                 time_fields(options.time_options.value_or(testrun::TimeOptions{}))));
}

bool same(const Result& left, const Result& right) {
  // Once the kinds are equal, testing the left one is enough; options are compared field by field
  // only when both sides produced them.
  return left.kind == right.kind && left.message == right.message &&
         (left.kind != Result::Kind::options ||
          option_fields(left.options) == option_fields(right.options));
}

std::string result_text(const Result& result) {
  switch (result.kind) {
    case Result::Kind::help:
      return "help";
    case Result::Kind::refusal:
      return "refusal: " + fuzz::shown(result.message);
    case Result::Kind::internal_failure:
      return "internal failure: " + fuzz::shown(result.message);
    case Result::Kind::options:
      break;
  }
  return "options: " + options_text(result.options);
}

Result parsed(const std::vector<std::string>& arguments,
              const fuzz::option_grammar::Settings& settings) {
  // Answers from the map of this input, so the settings do not depend on the environment the
  // fuzzer runs in. A name that is not in the map is unset, which differs from set to an empty
  // value. The lambda refers to the map and must not be kept beyond this call.
  const testrun::EnvironmentLookup lookup =
      [&settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
  testrun::ParseOutcome outcome = testrun::parse_run_options(arguments, lookup);
  if (const auto* help = std::get_if<testrun::HelpRequested>(&outcome)) {
    // Only the beginning is compared, so the option list may change freely. substr shortens its
    // length to what is there, so a help text that is too short shows up as a difference and does
    // not throw.
    fuzz::expect_equal("the help starts with the usage line",
                       std::string_view(help->text).substr(0, HELP_START.size()), HELP_START);
    return {Result::Kind::help, {}, {}};
  }
  if (auto* error = std::get_if<testrun::OptionsError>(&outcome)) {
    // A bad setting maps to internal_failure and any other error to refusal, the same split that
    // the reference grammar makes.
    const bool bad_setting = error->kind == testrun::OptionsError::Kind::bad_setting;
    return {bad_setting ? Result::Kind::internal_failure : Result::Kind::refusal,
            std::move(error->message),
            {}};
  }
  return {Result::Kind::options, {}, std::move(std::get<testrun::RunOptions>(outcome))};
}

// Takes the outcome by value, so that its message and options can be moved out.
Result reference(fuzz::option_grammar::Outcome outcome) {
  using Kind = fuzz::option_grammar::Outcome::Kind;
  switch (outcome.kind) {
    case Kind::help:
      return {Result::Kind::help, {}, {}};
    case Kind::refusal:
      return {Result::Kind::refusal, std::move(outcome.message), {}};
    case Kind::internal_failure:
      return {Result::Kind::internal_failure, std::move(outcome.message), {}};
    case Kind::options:
      break;
  }
  return {Result::Kind::options, {}, std::move(outcome.options)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"prog"};
  fuzz::option_grammar::Settings settings;
  for (std::string& field : fuzz::split_fields(data, size)) {
    // An empty field has no first byte; 0 stands in for it, is no setting's number, and so makes
    // the field an empty argument.
    const auto first = field.empty() ? 0u : static_cast<unsigned char>(field.front());
    if (first >= 1 && first <= std::size(SETTING_NAMES)) {
      // The number counts from 1 and the array from 0: byte 0x04 followed by "42" sets
      // TESTRUN_SHUFFLE_SEED to "42". A later field with the same number replaces the value.
      settings.insert_or_assign(std::string(SETTING_NAMES[first - 1]), field.substr(1));
    } else {
      arguments.push_back(std::move(field));
    }
  }

  const Result actual = parsed(arguments, settings);
  const Result expected = reference(fuzz::option_grammar::parse(arguments, settings));
  if (!same(actual, expected)) {
    std::string shown_arguments;
    for (const std::string& argument : arguments) {
      shown_arguments += " " + fuzz::shown(argument);
    }
    for (const auto& [name, value] : settings) {
      shown_arguments += "\n  setting " + name + "=" + fuzz::shown(value);
    }
    fuzz::oracle_failed("the parse agrees with the reference grammar",
                        "  arguments:" + shown_arguments + "\n  parser:    " + result_text(actual) +
                            "\n  reference: " + result_text(expected));
  }
  // The same arguments and settings go in again, so a difference here means that the first call
  // left something behind that changed the second.
  const Result again = parsed(arguments, settings);
  if (!same(again, actual)) {
    fuzz::oracle_failed("a second parse of the same command line",
                        "  got      " + result_text(again) + "\n  expected " + result_text(actual));
  }
  return 0;
}
