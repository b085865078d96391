// How values are written into the machine-readable reports: durations, JSON strings, XML
// attribute values and character data, and the class and test names of an XML test case.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "testrun/table.hpp"

namespace testrun {

// Seconds plus nanoseconds / 1e9 as a double, in the shortest decimal form that reads back as
// the same double, never in exponent form, without a fractional part when whole ("0", "1.5",
// "0.000000001").
std::string duration_seconds_text(std::chrono::nanoseconds duration);

// Escapes bytes for the inside of a JSON string: quotation mark, backslash and the control
// bytes 0x00-0x1F and 0x7F; every other byte, multi-byte UTF-8 included, passes unchanged.
std::string json_escape(std::string_view bytes);

// Appends json_escape(bytes) to out.
void append_json_escaped(std::string& out, std::string_view bytes);

// The inside of a JSON string for any text: invalid UTF-8 becomes U+FFFD, then the bytes are
// escaped, so a report line is valid JSON whatever the text holds.
std::string json_string_body(std::string_view text);

// Appends json_string_body(text) to out; printable ASCII without a quotation mark or a
// backslash, which names and keys almost always are, is appended as it stands.
void append_json_string_body(std::string& out, std::string_view text);

// The text as the value of a double-quoted XML attribute: &, <, > and " as entity references,
// line break, carriage return and tab as character references (so they survive attribute
// normalisation), and every character XML 1.0 cannot carry (other control characters, U+FFFE,
// U+FFFF, invalid UTF-8) as U+FFFD. Plain text comes out unchanged.
std::string xml_attribute_value(std::string_view text);

// Appends xml_attribute_value(text) to out; printable ASCII without &, <, > or a quotation
// mark, which names and times almost always are, is appended as it stands.
void append_xml_attribute_value(std::string& out, std::string_view text);

// Captured output as XML character data: CDATA sections that never end early, with every line
// break and carriage return written as a character reference between sections, so the
// document stays on one line and a parser gives back exactly the decoded text. Characters XML
// 1.0 cannot carry (control characters other than tab, line break and carriage return,
// U+FFFE, U+FFFF, invalid UTF-8) become U+FFFD. Empty sections between two references are
// left out; the first and the last section are always written, even when empty.
std::string cdata_form(std::string_view output);

// cdata_form of a text given in parts, appended to out as the parts come: what a part ends with
// that the next could continue ("]", "]]", "<") is held back until then. The parts are valid
// UTF-8 (decoded from output already); feed them in order, then finish once.
class CdataEncoder {
 public:
  // Writes the start of the first section.
  explicit CdataEncoder(std::string& out);
  void feed(std::string_view text);
  void finish();

 private:
  void content(std::string_view text);
  void line_break(char character);
  void release_held();

  std::string& out_;
  bool section_open_ = true;  // a section's start is written and its end is not
  int held_brackets_ = 0;     // "]" held back, at most two
  bool held_angle_ = false;   // "<" held back
};

// The class and test name under which a test appears in an XML report.
struct JunitNames {
  std::string class_name;
  std::string test_name;
};

// The class of a unit test whose name has no "::" path, standing for the program's top level.
inline constexpr std::string_view TOP_LEVEL_CLASS = "main";
// The class of a doc test whose name has no " - " between its location and its item.
inline constexpr std::string_view DOC_CLASS = "doc";

// Unit tests: the "::" path as class, its last segment as name (TOP_LEVEL_CLASS without a
// path). Integration and unknown tests: the kind as class, the whole name as name. Doc tests:
// the trimmed parts before and after the last " - " (DOC_CLASS and the whole name without one).
JunitNames junit_names(TestKind kind, std::string_view name);

}  // namespace testrun
