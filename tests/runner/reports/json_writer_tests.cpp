// The JSON-lines writer: the spacing of its objects, and escaping by structure of every key
// and string value it writes.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "chunk_splits.hpp"
#include "output/output_stream.hpp"
#include "reports/json_writer.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

using testrun::JsonLineWriter;

// Each row sends raw bytes through string_member and compares the whole line. The row's expected
// text leaves out the final newline, since close_object ends the line, and the check adds it.
TESTRUN_CASE(json_line_writer_escapes_keys_and_string_values_itself) {
  struct Row {
    std::string_view label;
    std::string_view key;
    std::string_view text;
    std::string_view line;
  };
  const std::array rows{
      Row{"every escaped byte in a value", "v", "\"\\\b\f\n\r\t\x01\x1f\x7f",
          R"({ "v": "\"\\\b\f\n\r\t\u0001\u001f\u007f" })"},
      Row{"invalid UTF-8 in a value becomes U+FFFD before escaping", "v", "\xff\"",
          "{ \"v\": \"\xEF\xBF\xBD\\\"\" }"},
      Row{"a key cannot end its own quotes", "a\"b\\c\n", "x", R"({ "a\"b\\c\n": "x" })"},
  };
  for (const Row& row : rows) {
    JsonLineWriter line;
    line.open_object();
    line.string_member(row.key, row.text);
    line.close_object();
    check_row(row.label, line.text(), std::string(row.line) + "\n");
  }
}

TESTRUN_CASE(json_line_writer_separates_members_and_ends_each_object_with_a_line) {
  struct Row {
    std::string_view label;
    // A function rather than data, because the rows differ in which members they write and in how
    // many objects.
    std::function<void(JsonLineWriter&)> write;
    std::string_view text;
  };
  const std::array rows{
      Row{"one member of each kind",
          [](JsonLineWriter& line) {
            line.open_object();
            line.string_member("s", "text");
            // 18446744073709551615 has more digits than a double holds exactly, so the value has
            // to be written as an integer.
            line.number_member("n", std::numeric_limits<std::uint64_t>::max());
            line.number_member("zero", 0);
            line.bool_member("yes", true);
            line.bool_member("no", false);
            // Raw text goes in unquoted and unescaped: 0.25, not "0.25".
            line.raw_member("raw", "0.25");
            line.close_object();
          },
          "{ \"s\": \"text\", \"n\": 18446744073709551615, \"zero\": 0, \"yes\": true, "
          "\"no\": false, \"raw\": 0.25 }\n"},
      Row{"a second object starts without a separator",
          [](JsonLineWriter& line) {
            line.open_object();
            line.number_member("a", 1);
            line.number_member("b", 2);
            line.close_object();
            // The same writer goes on to a second object. If the separator state outlived
            // close_object, this line would begin with a stray comma.
            line.open_object();
            line.number_member("c", 3);
            line.close_object();
          },
          "{ \"a\": 1, \"b\": 2 }\n{ \"c\": 3 }\n"},
      Row{"arrays of texts, escaped, and an empty one",
          [](JsonLineWriter& line) {
            const std::array<std::string_view, 3> texts{"a", "q\"\\\n", "\xff"};
            line.open_object();
            line.string_array_member("three", texts);
            // An empty array is written as [] with nothing between the brackets.
            line.string_array_member("none", {});
            line.close_object();
          },
          "{ \"three\": [\"a\", \"q\\\"\\\\\\n\", \"\xef\xbf\xbd\"], \"none\": [] }\n"},
  };
  for (const Row& row : rows) {
    JsonLineWriter line;
    row.write(line);
    check_row(row.label, line.text(), row.text);
  }
}

// Captured output reaches the writer in chunks, cut anywhere, also inside a character; its
// value is written as if it were one text. A writer that writes out what it holds as it goes
// gives the same line.
TESTRUN_CASE(json_line_writer_writes_chunked_output_as_if_joined) {
  // The last output has an invalid byte before a quote and a three-byte character cut short twice,
  // before the letter a and at the very end. Its literal is in two pieces because \x82 followed
  // directly by a would be read as one longer hex escape.
  constexpr std::string_view OUTPUTS[] = {"\"\\\b\f\n\r\t\x01\x1f\x7f",
                                          "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                          "\xFF\"\xE2\x82"
                                          "a\xE2\x82"};
  // The reference line: the same text given to string_member in one call.
  const auto joined_line = [](std::string_view text) {
    JsonLineWriter line;
    line.open_object();
    line.string_member("stdout", text);
    line.close_object();
    return line.text();
  };
  for (const std::string_view output : OUTPUTS) {
    for (const ChunkSplit& split : every_split(output)) {
      JsonLineWriter line;
      line.open_object();
      line.open_string_member("stdout");
      line.string_part(split.chunks);
      line.close_string_member();
      line.close_object();
      check_row(testrun::quoted(output) + split.label, line.text(), joined_line(output));
    }
  }

  std::string large;
  // The loop builds 248,890 bytes before escaping, several times the 64 KiB bound checked below.
  for (int i = 0; i < 20'000; ++i) {
    large += "line \"" + std::to_string(i) + "\"\n";
  }
  testrun::StringOutput out;
  JsonLineWriter line(out);
  line.open_object();
  line.open_string_member("stdout");
  line.string_part(testrun::ChunkedBytes(large));
  line.close_string_member();
  line.close_object();
  // A writer with an output may already have passed on the front of the line, so the full line is
  // what the output got followed by what the writer still holds.
  check_row("written out as built", out.text() + line.text(), joined_line(large));
  check_row("holds less than a piece at the end", line.text().size() < 64 * 1024, true);
}
