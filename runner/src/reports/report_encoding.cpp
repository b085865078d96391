#include "reports/report_encoding.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "reports/output.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

bool is_xml_character(char32_t code_point) {
  return code_point == 0x9 || code_point == 0xA || code_point == 0xD ||
         (code_point >= 0x20 && code_point <= 0xD7FF) ||
         (code_point >= 0xE000 && code_point <= 0xFFFD) ||
         (code_point >= 0x10000 && code_point <= 0x10FFFF);
}

// Calls emit(code_point, bytes) for every character XML can carry, and emit_replacement() for
// every other character and every invalid sequence.
template <typename Emit, typename EmitReplacement>
void for_each_xml_character(std::string_view output, Emit emit, EmitReplacement emit_replacement) {
  const std::string text = utf8_lossy(output);
  const std::string_view view = text;
  std::size_t index = 0;
  while (index < view.size()) {
    const Utf8Character character = decode_utf8_at(view, index);
    if (character.valid && is_xml_character(character.code_point)) {
      emit(character.code_point, view.substr(index, character.length));
    } else {
      emit_replacement();
    }
    index += character.length;
  }
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  constexpr std::string_view WHITESPACE = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(WHITESPACE);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(WHITESPACE);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string duration_seconds_text(std::chrono::nanoseconds duration) {
  const std::int64_t whole_seconds = duration.count() / NANOSECONDS_PER_SECOND;
  const std::int64_t nanoseconds = duration.count() % NANOSECONDS_PER_SECOND;
  const double seconds =
      static_cast<double>(whole_seconds) +
      static_cast<double>(nanoseconds) / static_cast<double>(NANOSECONDS_PER_SECOND);
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double; the longest such text of any double fits comfortably.
  std::array<char, 512> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                          std::chars_format::fixed);
  return std::string(buffer.data(), end);
}

std::string json_escape(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    switch (byte) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\b':
        escaped += "\\b";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          escaped += "\\u00";
          escaped += HEX_DIGITS[byte >> 4];
          escaped += HEX_DIGITS[byte & 0x0F];
        } else {
          escaped += character;
        }
    }
  }
  return escaped;
}

std::string json_string_body(std::string_view text) {
  return json_escape(utf8_lossy(text));
}

void append_json_string_body(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
  });
  if (plain) {
    out += text;
  } else {
    out += json_string_body(text);
  }
}

std::string xml_attribute_value(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for_each_xml_character(
      text,
      [&](char32_t code_point, std::string_view bytes) {
        switch (code_point) {
          case '&':
            value += "&amp;";
            break;
          case '<':
            value += "&lt;";
            break;
          case '>':
            value += "&gt;";
            break;
          case '"':
            value += "&quot;";
            break;
          case '\n':
            value += "&#10;";
            break;
          case '\r':
            value += "&#13;";
            break;
          case '\t':
            value += "&#9;";
            break;
          default:
            value += bytes;
        }
      },
      [&] { value += REPLACEMENT_CHARACTER; });
  return value;
}

void append_xml_attribute_value(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte >= 0x20 && byte < 0x7F && byte != '&' && byte != '<' && byte != '>' && byte != '"';
  });
  if (plain) {
    out += text;
  } else {
    out += xml_attribute_value(text);
  }
}

std::string cdata_form(std::string_view output) {
  std::string text;
  text.reserve(output.size());
  for_each_xml_character(
      output, [&](char32_t, std::string_view bytes) { text += bytes; },
      [&] { text += REPLACEMENT_CHARACTER; });

  constexpr std::string_view SECTION_START = "<![CDATA[";
  constexpr std::string_view SECTION_END = "]]>";
  const std::string_view view = text;
  std::string form(SECTION_START);
  std::size_t section_content_start = form.size();
  bool in_first_section = true;
  std::size_t index = 0;
  while (index < view.size()) {
    if (view.substr(index).starts_with("]]>")) {
      // The terminator is split across two sections, both non-empty.
      form += "]]]]><![CDATA[>";
      index += 3;
    } else if (view.substr(index).starts_with("<?")) {
      form += "<]]><![CDATA[?";
      index += 2;
    } else if (view[index] == '\n' || view[index] == '\r') {
      // An empty section between two references is dropped; only sections this function
      // opened are ever dropped, so output that itself holds "<![CDATA[" stays intact.
      if (!in_first_section && form.size() == section_content_start) {
        form.resize(form.size() - SECTION_START.size());
      } else {
        form += SECTION_END;
      }
      form += view[index] == '\n' ? "&#xA;" : "&#xD;";
      form += SECTION_START;
      section_content_start = form.size();
      in_first_section = false;
      ++index;
    } else {
      form += view[index];
      ++index;
    }
  }
  form += SECTION_END;
  return form;
}

JunitNames junit_names(TestKind kind, std::string_view name) {
  switch (kind) {
    case TestKind::unit: {
      constexpr std::string_view SEPARATOR = "::";
      std::size_t last_separator = std::string_view::npos;
      for (std::size_t found = name.find(SEPARATOR); found != std::string_view::npos;
           found = name.find(SEPARATOR, found + SEPARATOR.size())) {
        last_separator = found;
      }
      if (last_separator == std::string_view::npos) {
        return {std::string(TOP_LEVEL_CLASS), std::string(name)};
      }
      return {std::string(name.substr(0, last_separator)),
              std::string(name.substr(last_separator + SEPARATOR.size()))};
    }
    case TestKind::integration:
      return {"integration", std::string(name)};
    case TestKind::doc: {
      constexpr std::string_view SEPARATOR = " - ";
      const std::size_t separator = name.rfind(SEPARATOR);
      if (separator == std::string_view::npos) {
        return {std::string(DOC_CLASS), std::string(name)};
      }
      return {std::string(trim_ascii_whitespace(name.substr(0, separator))),
              std::string(trim_ascii_whitespace(name.substr(separator + SEPARATOR.size())))};
    }
    case TestKind::unknown:
      break;
  }
  return {"unknown", std::string(name)};
}

}  // namespace testrun
