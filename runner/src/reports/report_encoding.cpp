/*
 * Encodes durations, text and test names for the JSON and XML reports. Text of unknown validity is
 * decoded to valid UTF-8 first and escaped after, so the escaping steps can work on whole
 * characters. The appending forms for JSON strings and XML attributes scan for plain ASCII and
 * take the full path only when something may need changing. The CDATA encoder works as a state
 * machine whose held characters and open section carry over from one part to the next.
 */
#include "reports/report_encoding.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "output/output_stream.hpp"
#include "text/utf8.hpp"

namespace testrun {

namespace {

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

// The gaps between the ranges are the surrogates 0xD800-0xDFFF and the pair 0xFFFE and 0xFFFF.
// 0x7F passes, although the JSON side escapes it.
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
  // The views given to emit point into this local copy, so emit must copy what it keeps.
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
    // Also steps over an invalid sequence; the loop relies on a length of at least 1 there too.
    index += character.length;
  }
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  constexpr std::string_view WHITESPACE = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(WHITESPACE);
  // Past this check one other character exists, so the search from the end cannot fail.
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
  // Under a million seconds the decimal text of the seconds and nanoseconds has at most 15
  // significant digits, and no other text of at most 15 digits reads back as the double it
  // rounds to: when that double is the one above, the text is its shortest, with no search for
  // digits (which cost a JUnit document over 500 instructions a case).
  constexpr std::int64_t FAST_BELOW_SECONDS = 1'000'000;
  // A negative duration must not come this way: -1.5 s splits into -1 and -500000000, and the test
  // for a positive remainder below would drop the fraction.
  if (duration.count() >= 0 && whole_seconds < FAST_BELOW_SECONDS &&
      seconds ==
          static_cast<double>(duration.count()) / static_cast<double>(NANOSECONDS_PER_SECOND)) {
    // At most 6 digits, a point and 9 digits are written, 16 characters in all.
    std::array<char, 24> text{};
    char* end = std::to_chars(text.data(), text.data() + text.size(), whole_seconds).ptr;
    if (nanoseconds > 0) {
      *end++ = '.';
      std::int64_t digits = nanoseconds;
      int length = 9;
      // Drops trailing zeros, and ends only because nanoseconds is not zero. For 1.05 s, 50000000
      // becomes 5 and length goes from 9 to 2; the loop below then fills "05" from the right,
      // which keeps the leading zero.
      while (digits % 10 == 0) {
        digits /= 10;
        --length;
      }
      for (int at = length - 1; at >= 0; --at) {
        end[at] = static_cast<char>('0' + digits % 10);
        digits /= 10;
      }
      end += length;
    }
    return std::string(text.data(), end);
  }
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double; the longest such text of any double fits comfortably.
  std::array<char, 512> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                          std::chars_format::fixed);
  return std::string(buffer.data(), end);
}

void append_json_escaped(std::string& out, std::string_view bytes) {
  // The first byte not yet copied. Unescaped bytes are copied as whole runs: for a"b, the
  // quotation mark at 1 flushes "a" and moves this to 2, and the append after the loop adds "b".
  std::size_t run_start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte != 0x7F && byte != '"' && byte != '\\') {
      continue;
    }
    out.append(bytes.substr(run_start, at - run_start));
    run_start = at + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += HEX_DIGITS[byte >> 4];
        out += HEX_DIGITS[byte & 0x0F];
    }
  }
  out.append(bytes.substr(run_start));
}

std::string json_escape(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size());
  append_json_escaped(escaped, bytes);
  return escaped;
}

std::string json_string_body(std::string_view text) {
  return json_escape(utf8_lossy(text));
}

void append_json_string_body(std::string& out, std::string_view text) {
  // Bytes from 0x80 up are never plain, since they may be invalid UTF-8 and need decoding. Empty
  // text is plain and adds nothing.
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
        // Other control characters never arrive here; they have already gone to the replacement
        // branch.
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
  // 0x7F and valid multi-byte text take the slow path too, though they come out unchanged.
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

namespace {

constexpr std::string_view SECTION_START = "<![CDATA[";
constexpr std::string_view SECTION_END = "]]>";

}  // namespace

// Holds a reference, so the string must outlive the encoder. The start is written here to match
// section_open_, which begins true.
CdataEncoder::CdataEncoder(std::string& out) : out_(out) {
  out_ += SECTION_START;
}

void CdataEncoder::feed(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char character = text[at];
    const auto byte = static_cast<unsigned char>(character);
    // Whether "<" is harmless depends on the character after it, which may come in the next part.
    // Brackets and an angle are never held together: each is released before the other is held.
    if (held_angle_) {
      held_angle_ = false;
      if (character == '?') {
        // A declaration's start would end the section's content.
        content("<]]><![CDATA[?");
        ++at;
        continue;
      }
      // The current character still goes through the checks below, so "<<" writes one "<" and
      // holds the second.
      content("<");
    }
    if (character == ']') {
      // Only the last two brackets can belong to a terminator, so a third pushes one out and two
      // stay held.
      if (held_brackets_ == 2) {
        content("]");
      } else {
        ++held_brackets_;
      }
      ++at;
      continue;
    }
    if (character == '>' && held_brackets_ == 2) {
      // The terminator is split across two sections, both non-empty.
      held_brackets_ = 0;
      // This text includes the two held brackets, which is why they were reset and not released.
      // It ends inside a new section, so section_open_ stays true.
      content("]]]]><![CDATA[>");
      ++at;
      continue;
    }
    // The held brackets proved ordinary and must go out before the current character to keep the
    // order.
    release_held();
    if (character == '<') {
      held_angle_ = true;
      ++at;
    } else if (character == '\n' || character == '\r') {
      line_break(character);
      ++at;
    } else if (byte < 0x80) {
      // A run of plain characters at once; control characters XML cannot carry are replaced.
      std::size_t end = at;
      while (end < text.size()) {
        const auto next = static_cast<unsigned char>(text[end]);
        // ">" may stay in a run: brackets still held before it were fewer than two, and a run
        // stops at the next "]".
        if (next >= 0x80 || next == ']' || next == '<' || next == '\n' || next == '\r' ||
            (next < 0x20 && next != '\t')) {
          break;
        }
        ++end;
      }
      if (end == at) {
        content(REPLACEMENT_CHARACTER);
        ++at;
      } else {
        content(text.substr(at, end - at));
        at = end;
      }
    } else {
      // Only "]" and "<" carry over between parts, so a multi-byte character must lie whole within
      // one.
      const Utf8Character decoded = decode_utf8_at(text, at);
      content(decoded.valid && is_xml_character(decoded.code_point)
                  ? text.substr(at, decoded.length)
                  : REPLACEMENT_CHARACTER);
      at += decoded.length;
    }
  }
}

void CdataEncoder::finish() {
  // Nothing can follow any more, so held characters are ordinary: "a]" ends as "a]]]>", which a
  // parser reads back as "a]".
  release_held();
  if (!section_open_) {
    // The last section is always written, even when empty.
    out_ += SECTION_START;
  }
  out_ += SECTION_END;
  section_open_ = true;
}

void CdataEncoder::content(std::string_view text) {
  if (!section_open_) {
    out_ += SECTION_START;
    section_open_ = true;
  }
  out_ += text;
}

// References are not recognised inside CDATA, so the section closes first and content() reopens
// one when needed: "a\nb" becomes <![CDATA[a]]>&#xA;<![CDATA[b]]>.
void CdataEncoder::line_break(char character) {
  // A section between two line breaks with nothing in it is left out; the first is not.
  if (section_open_) {
    out_ += SECTION_END;
    section_open_ = false;
  }
  out_ += character == '\n' ? "&#xA;" : "&#xD;";
}

void CdataEncoder::release_held() {
  if (held_angle_) {
    held_angle_ = false;
    content("<");
  }
  for (; held_brackets_ > 0; --held_brackets_) {
    content("]");
  }
}

std::string cdata_form(std::string_view output) {
  std::string form;
  form.reserve(output.size() + SECTION_START.size() + SECTION_END.size());
  CdataEncoder encoder(form);
  // Held characters are kept as a count and a flag, so the encoder needs nothing from the decoded
  // text after this call.
  encoder.feed(utf8_lossy(output));
  encoder.finish();
  return form;
}

JunitNames junit_names(TestKind kind, std::string_view name) {
  switch (kind) {
    case TestKind::unit: {
      constexpr std::string_view SEPARATOR = "::";
      std::size_t last_separator = std::string_view::npos;
      // Searches forward in steps of a whole separator, which differs from a search from the end
      // when colons run on: "a:::b" gives class "a" and name ":b", not "a:" and "b".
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
      // With several separators the earlier ones stay in the class: "x - y - z" gives "x - y" and
      // "z". Without one, the name is kept untrimmed.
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
