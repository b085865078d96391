#include "cli/command_line.hpp"

#include <cstddef>

#include "text/escaped_text.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

// The option a name written on the command line stands for, if any.
std::optional<Option> find_option(std::string_view name, bool is_short) {
  // An empty name would find a row that lacks that kind of name, such as the long name of -Z.
  if (name.empty()) {
    return std::nullopt;
  }
  for (const OptionRow& row : option_table()) {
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
  return decode_utf8_at(text, at).length;
}

OptionsError unrecognized(std::string_view name) {
  return {"Unrecognized option: '" + escaped_text(name) + "'"};
}

OptionsError missing_argument(std::string_view name) {
  return {"Argument to option '" + std::string(name) + "' missing"};
}

}  // namespace

std::variant<CommandLine, OptionsError> read_command_line(std::span<const std::string> arguments) {
  CommandLine line;
  const std::size_t count = arguments.size();
  bool options_ended = false;
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& argument = arguments[i];
    if (options_ended) {
      line.free_arguments.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument.size() > 2 && argument.starts_with("--")) {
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
        occurrences.emplace_back();
      } else if (equals != std::string::npos) {
        occurrences.push_back(argument.substr(equals + 1));
      } else if (i + 1 < count) {
        occurrences.push_back(arguments[++i]);
      } else {
        return missing_argument(name);
      }
    } else if (argument.size() > 1 && argument.front() == '-') {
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
          occurrences.push_back(argument.substr(at));
          break;
        } else if (i + 1 < count) {
          occurrences.push_back(arguments[++i]);
        } else {
          return missing_argument(name);
        }
      }
    } else {
      line.free_arguments.push_back(argument);
    }
  }
  // Repetitions are judged once every argument is read, in the order of the table.
  for (const OptionRow& row : option_table()) {
    if (!row.repeatable && line.of(row.option).size() > 1) {
      return OptionsError{"Option '" + std::string(reported_name(row)) + "' given more than once"};
    }
  }
  return line;
}

}  // namespace testrun
