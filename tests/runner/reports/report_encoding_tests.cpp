// How durations, JSON strings, XML attribute values, captured output and test names are
// written into the machine-readable reports.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_encoding.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

using namespace std::string_view_literals;
using testrun::TestKind;

namespace {

// U+FFFD in UTF-8, the three bytes that stand in for whatever a report cannot carry. The tables
// built from string literals spell the same bytes out, because a string_view cannot be joined to a
// literal at compile time by simple adjacency.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The number is printed in decimal, so a failing quotation mark (0x22) shows up as "byte 34".
std::string byte_label(unsigned byte) {
  return "byte " + std::to_string(byte);
}

}  // namespace

// A CDATA section has no escapes, so text that must not appear inside one is cut across two
// sections. "a]]>b" becomes one section ending in "a]]" and another starting with ">b", so neither
// holds the terminator. References are not recognised inside a section either, which is why line
// breaks are written between sections as &#xA; and &#xD;. Empty sections between breaks are
// dropped, but the first and last are kept: "\n\n" gives an empty section, two references and
// another empty section.
TESTRUN_CASE(cdata_form_splits_sections_at_terminators_declarations_and_line_breaks) {
  struct Row {
    std::string_view label;
    std::string_view output;
    std::string_view expected;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x01b" would be read as the single escape 0x1B. The row with a nul needs the sv suffix, since
  // a string_view made from a plain literal ends at the first nul and would hold just "a".
  const std::array rows{
      Row{"plain text", "plain", "<![CDATA[plain]]>"},
      Row{"empty output", "", "<![CDATA[]]>"},
      Row{"section terminator", "a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      Row{"terminator after a bracket", "]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      Row{"terminator alone", "]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      Row{"processing instruction start", "x<?y", "<![CDATA[x<]]><![CDATA[?y]]>"},
      Row{"two lines with a final break", "one\ntwo\n",
          "<![CDATA[one]]>&#xA;<![CDATA[two]]>&#xA;<![CDATA[]]>"},
      Row{"leading break keeps the empty first section", "\nstart",
          "<![CDATA[]]>&#xA;<![CDATA[start]]>"},
      Row{"only a break", "\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      Row{"only breaks", "\n\n", "<![CDATA[]]>&#xA;&#xA;<![CDATA[]]>"},
      Row{"empty inner sections are dropped", "a\n\n\nb",
          "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
      Row{"all three splits together", "end]]>\n<?xml",
          "<![CDATA[end]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?xml]]>"},
      Row{"carriage return as a reference", "line\r\n", "<![CDATA[line]]>&#xD;&#xA;<![CDATA[]]>"},
      Row{"output that opens a section itself", "<![CDATA[\nz",
          "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[z]]>"},
      Row{"tab stays", "a\tb", "<![CDATA[a\tb]]>"},
      Row{"control characters are replaced",
          "a\x01"
          "b\x1b[0m",
          "<![CDATA[a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD[0m]]>"},
      Row{"delete is a valid character", "a\x7f", "<![CDATA[a\x7f]]>"},
      Row{"nul is replaced", "a\0b"sv,
          "<![CDATA[a\xEF\xBF\xBD"
          "b]]>"},
      Row{"non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF",
          "<![CDATA[\xEF\xBF\xBD\xEF\xBF\xBD]]>"},
      Row{"invalid byte", "a\xff", "<![CDATA[a\xEF\xBF\xBD]]>"},
      Row{"multi-byte text stays", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
          "<![CDATA[caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80]]>"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::cdata_form(row.output), row.expected);
  }
}

// The text has no exponent, no trailing zeros and no decimal point for whole seconds. It is the
// shortest that identifies the double holding the seconds, not an exact print of the nanosecond
// count, so long durations lose their last digits.
TESTRUN_CASE(duration_seconds_are_shortest_fixed_decimals) {
  struct Row {
    std::string_view label;
    std::chrono::nanoseconds duration;
    std::string_view expected;
  };
  using std::chrono::nanoseconds;
  // Near 10^9 seconds neighbouring doubles are about 1.2e-7 apart, so one extra nanosecond
  // vanishes and the text is "1000000000". At the longest duration the gap is about 1.9e-6, so
  // 9223372036.854775807 needs just six decimals, "9223372036.854776". A half is exact in binary,
  // so "123456789.5" survives at full size.
  const std::array rows{
      Row{"zero", nanoseconds{0}, "0"},
      Row{"one second", nanoseconds{1'000'000'000}, "1"},
      Row{"a tenth", nanoseconds{100'000'000}, "0.1"},
      Row{"a half", nanoseconds{500'000'000}, "0.5"},
      Row{"one and a half", nanoseconds{1'500'000'000}, "1.5"},
      Row{"one nanosecond", nanoseconds{1}, "0.000000001"},
      Row{"three seconds and a nanosecond", nanoseconds{3'000'000'001}, "3.000000001"},
      Row{"all nine digits", nanoseconds{123'456'789}, "0.123456789"},
      Row{"ten microseconds, exponent form under %g", nanoseconds{10'000}, "0.00001"},
      Row{"a day, whole", nanoseconds{86'400'000'000'000}, "86400"},
      Row{"seven digits, exponent form under %g", nanoseconds{1'234'567'000'000'000}, "1234567"},
      Row{"10^9 s + 1 ns, beyond a double's precision", nanoseconds{1'000'000'000'000'000'001},
          "1000000000"},
      Row{"large with a half", nanoseconds{123'456'789'500'000'000}, "123456789.5"},
      Row{"longest duration", nanoseconds{INT64_MAX}, "9223372036.854776"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::duration_seconds_text(row.duration), row.expected);
  }
}

// Every duration's text is the shortest that reads back as its double, whichever way it is
// found: checked against the general search over durations of every length, the round ones and
// those next to them.
TESTRUN_CASE(duration_text_is_the_shortest_for_its_double_at_every_length) {
  std::vector<std::int64_t> counts;
  // The last pass uses 10^15, and the multiplication after it gives 10^16, which still fits in 64
  // bits, so the loop ends without overflow.
  for (std::int64_t scale = 1; scale <= 1'000'000'000'000'000; scale *= 10) {
    for (const std::int64_t factor : {1LL, 3LL, 7LL, 999LL, 123'456'789LL}) {
      // Dividing the limit tests the product without computing it. Factor 123456789 passes up to
      // scale 10^10 and is skipped from 10^11 on, where the product would exceed INT64_MAX.
      if (factor <= INT64_MAX / scale) {
        const std::int64_t count = factor * scale;
        // The neighbours cannot overflow: the largest product let through is about 1.23e18, well
        // below INT64_MAX. The smallest, 1 times 1, adds 0, 1 and 2, so zero is covered and no
        // count is negative.
        counts.insert(counts.end(), {count - 1, count, count + 1});
      }
    }
  }
  // A spread of durations with every digit used, from a fixed generator.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  // The shifts and xors never turn a nonzero state into zero, so the sequence does not get stuck,
  // and the constant seed gives the same counts on every run. The remainder keeps each count below
  // 2e15 ns, which is two million seconds.
  for (int drawn = 0; drawn < 20'000; ++drawn) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    counts.push_back(static_cast<std::int64_t>(state % 2'000'000'000'000'000ULL));
  }
  for (const std::int64_t count : counts) {
    // Whole seconds and the remaining nanoseconds are converted separately because both are small
    // enough to be exact as doubles. Converting a count above 2^53 in one step could already round
    // it before the division, and a different double may have a different shortest text.
    const double seconds = static_cast<double>(count / 1'000'000'000) +
                           static_cast<double>(count % 1'000'000'000) / 1e9;
    std::array<char, 512> buffer{};
    // Without a precision argument, to_chars picks the fewest digits that read back as the same
    // double, and the fixed format rules out exponents. It writes no terminating nul, so the
    // string below is built from the start and end pointers.
    char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                              std::chars_format::fixed)
                    .ptr;
    const std::string expected(buffer.data(), end);
    const std::string written = testrun::duration_seconds_text(std::chrono::nanoseconds{count});
    // Only a mismatch reaches check_row, so a label is built just for the counts that differ.
    if (written != expected) {
      check_row(std::to_string(count) + " ns", written, expected);
    }
  }
}

TESTRUN_CASE(json_escape_replaces_every_listed_byte) {
  // The replacement of each byte 0x00 to 0x1F, in order.
  constexpr std::array<std::string_view, 32> CONTROL_ESCAPES{
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
  };
  // The counter is wider than a byte so that it can reach 256 and end the loop.
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string input(1, static_cast<char>(byte));
    std::string expected = input;
    // Bytes that match no branch are expected back unchanged, including 0x80 to 0xFF: json_escape
    // does not look at UTF-8 validity, which json_string_body handles. 0x7F is escaped here even
    // though JSON permits it raw.
    if (byte < CONTROL_ESCAPES.size()) {
      expected = CONTROL_ESCAPES[byte];
    } else if (byte == 0x22) {
      expected = "\\\"";
    } else if (byte == 0x5C) {
      expected = "\\\\";
    } else if (byte == 0x7F) {
      expected = "\\u007f";
    }
    check_row(byte_label(byte), testrun::json_escape(input), expected);
  }
}

TESTRUN_CASE(json_escape_works_byte_by_byte_through_text) {
  struct Row {
    std::string_view label;
    std::string_view text;
    std::string_view expected;
  };
  // The sv suffix keeps the nul and the "b" after it in the input; without it the row would test
  // just "a".
  const std::array rows{
      Row{"quote, backslash, tab and 0x01", "say \"a\\b\"\t\x01!", "say \\\"a\\\\b\\\"\\t\\u0001!"},
      Row{"multi-byte text", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
          "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      Row{"windows path", "crates\\app\\tests\\x.cpp", "crates\\\\app\\\\tests\\\\x.cpp"},
      Row{"lines", "one\r\ntwo\n", "one\\r\\ntwo\\n"},
      Row{"nul inside", "a\0b"sv, "a\\u0000b"},
      Row{"empty", "", ""},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::json_escape(row.text), row.expected);
  }
}

TESTRUN_CASE(json_string_body_replaces_invalid_utf8_before_escaping) {
  struct Row {
    std::string_view label;
    std::string_view text;
    // Owned text, unlike the other tables, because the expected values are joined at run time and
    // a view of such a temporary would dangle.
    std::string expected;
  };
  // Replacement comes first, then escaping: 0xFF followed by a quote becomes U+FFFD and then an
  // escaped quote. The replacement character itself passes through the escaping untouched, as its
  // bytes are all above 0x7F.
  const std::array rows{
      Row{"lone continuation byte", "a\x80z", "a" + std::string(REPLACEMENT) + "z"},
      Row{"byte 0xFF then a quote", "\xff\"", std::string(REPLACEMENT) + "\\\""},
      Row{"valid text unchanged", "caf\xC3\xA9\n", "caf\xC3\xA9\\n"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::json_string_body(row.text), row.expected);
  }
}

// The plain-text shortcut must give what the full encoding gives, for every byte on its own
// and at the edges of the printable range, appended after what the line already holds.
TESTRUN_CASE(appended_json_string_body_matches_the_full_encoding) {
  // The texts "a b~", "\x1F" and "\x7F" sit on both sides of the printable range 0x20 to 0x7E. The
  // loop below adds each byte alone, where 0x80 and above are invalid UTF-8.
  std::vector<std::string> texts{"",        "case_00001",  "a b~",        "tab\there",
                                 "quote\"", "back\\slash", "caf\xC3\xA9", "\x7F",
                                 "\x1F",    "a\x80z"};
  for (int byte = 0; byte < 256; ++byte) {
    texts.emplace_back(1, static_cast<char>(byte));
  }
  for (const std::string& text : texts) {
    // The line already holds quotation marks, so an append that encoded or overwrote earlier
    // content would change them and fail the comparison.
    std::string line = "{ \"name\": \"";
    testrun::append_json_string_body(line, text);
    // The encoded text doubles as the label, which keeps control characters and invalid bytes out
    // of it.
    check_row(testrun::json_string_body(text), line,
              "{ \"name\": \"" + testrun::json_string_body(text));
  }
}

// As for JSON: the shortcut for plain text gives what the full encoding gives.
TESTRUN_CASE(appended_xml_attribute_value_matches_the_full_encoding) {
  std::vector<std::string> texts{"",      "case_00001",  "0.000000001", "a b~",
                                 "amp&",  "less<",       "more>",       "quote\"",
                                 "tab\t", "caf\xC3\xA9", "\x7F",        "a\x80z"};
  for (int byte = 0; byte < 256; ++byte) {
    texts.emplace_back(1, static_cast<char>(byte));
  }
  for (const std::string& text : texts) {
    // The existing "<" and quotation mark must stay as they are; only the appended value is
    // encoded.
    std::string element = "<testcase name=\"";
    testrun::append_xml_attribute_value(element, text);
    check_row(testrun::json_string_body(text), element,
              "<testcase name=\"" + testrun::xml_attribute_value(text));
  }
}

TESTRUN_CASE(junit_names_follow_the_test_kind) {
  struct Row {
    std::string_view label;
    TestKind kind;
    std::string_view name;
    std::string_view class_name;
    std::string_view test_name;
  };
  // A unit name splits at its last "::", counting separators from the left without overlap:
  // "a:::b" gives "a" and ":b", where a search from the right would give "a:" and "b". A doc name
  // splits at the last " - " with its spaces, so "guide.md-item" stays whole and takes "doc" as
  // its class. The other kinds never split and use a fixed class name.
  const std::array rows{
      Row{"unit without a path", TestKind::unit, "parses_dates", "main", "parses_dates"},
      Row{"unit with one segment of path", TestKind::unit, "dates::parses", "dates", "parses"},
      Row{"unit with a longer path", TestKind::unit, "app::dates::parses_iso", "app::dates",
          "parses_iso"},
      Row{"unit separators found from the left", TestKind::unit, "a:::b", "a", ":b"},
      Row{"unit with an empty last segment", TestKind::unit, "dates::", "dates", ""},
      Row{"integration", TestKind::integration, "dashboard_projection_maps_snapshot_fields",
          "integration", "dashboard_projection_maps_snapshot_fields"},
      Row{"integration keeps a path", TestKind::integration, "a::b", "integration", "a::b"},
      Row{"doc", TestKind::doc, "docs/guide.md - parse_dates (line 12)", "docs/guide.md",
          "parse_dates (line 12)"},
      Row{"doc parts are trimmed", TestKind::doc, "  guide.md  -  item \t", "guide.md", "item"},
      Row{"doc split at the last separator", TestKind::doc, "my - docs/a.md - item",
          "my - docs/a.md", "item"},
      Row{"doc without a separator", TestKind::doc, "guide.md-item", "doc", "guide.md-item"},
      Row{"unknown", TestKind::unknown, "x::y", "unknown", "x::y"},
  };
  for (const Row& row : rows) {
    const testrun::JunitNames names = testrun::junit_names(row.kind, row.name);
    // Each half gets its own suffix, so a failure tells which of the two names is wrong.
    check_row(std::string(row.label) + " (class)", names.class_name, row.class_name);
    check_row(std::string(row.label) + " (name)", names.test_name, row.test_name);
  }
}

TESTRUN_CASE(xml_attribute_value_escapes_markup_and_replaces_what_xml_cannot_carry) {
  struct Row {
    std::string_view label;
    std::string_view text;
    std::string_view expected;
  };
  // Tabs and line breaks become numeric references because an XML parser turns raw ones in an
  // attribute into spaces. XML 1.0 has no way to write most control characters, even as
  // references, so those become U+FFFD, while 0x7F is allowed and stays. An apostrophe needs no
  // escape inside a value delimited by double quotes.
  const std::array rows{
      Row{"plain name", "dashboard_projection_maps_snapshot_fields",
          "dashboard_projection_maps_snapshot_fields"},
      Row{"path and spaces", "app::dates - item (line 3)", "app::dates - item (line 3)"},
      Row{"ampersand", "a & b", "a &amp; b"},
      Row{"angle brackets", "<tag>", "&lt;tag&gt;"},
      Row{"quotation marks", "say \"hi\"", "say &quot;hi&quot;"},
      Row{"apostrophe stays", "it's", "it's"},
      Row{"line breaks", "two\nlines\r\n", "two&#10;lines&#13;&#10;"},
      Row{"tab", "a\tb", "a&#9;b"},
      Row{"control characters", "\x01-\x1f", "\xEF\xBF\xBD-\xEF\xBF\xBD"},
      Row{"nul", "a\0"sv, "a\xEF\xBF\xBD"},
      Row{"delete is a valid character", "\x7f", "\x7f"},
      Row{"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      Row{"invalid byte", "\xff", "\xEF\xBF\xBD"},
      Row{"truncated sequence at the end", "ok\xC3", "ok\xEF\xBF\xBD"},
      Row{"multi-byte text", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      Row{"a multi-line message",
          "panic did not contain expected string\n      panic message: \"<x>\"",
          "panic did not contain expected string&#10;      panic message: &quot;&lt;x&gt;&quot;"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::xml_attribute_value(row.text), row.expected);
  }
}
