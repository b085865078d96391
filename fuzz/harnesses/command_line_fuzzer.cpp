// The command line and the environment settings: fields become arguments after a program
// path; a field that starts with a byte 0x01 to 0x07 is the setting of that number instead
// (the rest of the field is its value). The parse must agree with the reference grammar on the
// kind of outcome, the message and every option value, and give the same on a second call.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "fields.hpp"
#include "option_grammar.hpp"
#include "oracle.hpp"
#include "run/internal_failure.hpp"

namespace {

constexpr std::string_view SETTING_NAMES[] = {
    "TESTRUN_UNSTABLE",  "TESTRUN_NOCAPTURE",        "TESTRUN_SHUFFLE",  "TESTRUN_SHUFFLE_SEED",
    "TESTRUN_TIME_UNIT", "TESTRUN_TIME_INTEGRATION", "TESTRUN_TIME_DOC",
};

std::string list_text(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    text += fuzz::shown(item) + " ";
  }
  return text + "]";
}

std::string thresholds_text(const testrun::TimeThresholds& pair) {
  return std::to_string(pair.warn.count()) + "/" + std::to_string(pair.critical.count());
}

// Every field of the options, so that any difference shows.
std::string options_text(const testrun::RunOptions& options) {
  std::ostringstream out;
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

std::string parsed_text(const std::vector<std::string>& arguments,
                        const fuzz::option_grammar::Settings& settings) {
  const testrun::EnvironmentLookup lookup =
      [&settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
  try {
    const testrun::ParseOutcome outcome = testrun::parse_run_options(arguments, lookup);
    if (const auto* help = std::get_if<testrun::HelpRequested>(&outcome)) {
      fuzz::expect_equal("the help starts with the usage line",
                         std::string_view(help->text).substr(0, HELP_START.size()), HELP_START);
      return "help";
    }
    if (const auto* error = std::get_if<testrun::OptionsError>(&outcome)) {
      return "refusal: " + fuzz::shown(error->message);
    }
    return "options: " + options_text(std::get<testrun::RunOptions>(outcome));
  } catch (const testrun::InternalFailure& failure) {
    return "internal failure: " + fuzz::shown(failure.message);
  }
}

std::string reference_text(const fuzz::option_grammar::Outcome& outcome) {
  using Kind = fuzz::option_grammar::Outcome::Kind;
  switch (outcome.kind) {
    case Kind::help:
      return "help";
    case Kind::refusal:
      return "refusal: " + fuzz::shown(outcome.message);
    case Kind::internal_failure:
      return "internal failure: " + fuzz::shown(outcome.message);
    case Kind::options:
      break;
  }
  return "options: " + options_text(outcome.options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"prog"};
  fuzz::option_grammar::Settings settings;
  for (std::string& field : fuzz::split_fields(data, size)) {
    const auto first = field.empty() ? 0u : static_cast<unsigned char>(field.front());
    if (first >= 1 && first <= std::size(SETTING_NAMES)) {
      settings.insert_or_assign(std::string(SETTING_NAMES[first - 1]), field.substr(1));
    } else {
      arguments.push_back(std::move(field));
    }
  }

  const std::string parsed = parsed_text(arguments, settings);
  const std::string expected = reference_text(fuzz::option_grammar::parse(arguments, settings));
  if (parsed != expected) {
    std::string shown_arguments;
    for (const std::string& argument : arguments) {
      shown_arguments += " " + fuzz::shown(argument);
    }
    for (const auto& [name, value] : settings) {
      shown_arguments += "\n  setting " + name + "=" + fuzz::shown(value);
    }
    fuzz::oracle_failed("the parse agrees with the reference grammar",
                        "  arguments:" + shown_arguments + "\n  parser:    " + parsed +
                            "\n  reference: " + expected);
  }
  fuzz::expect_equal("a second parse of the same command line", parsed_text(arguments, settings),
                     parsed);
  return 0;
}
