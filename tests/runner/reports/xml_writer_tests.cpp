// The XML writer: escaping by structure of attribute values and character data, and the form
// in which each element is closed.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "chunk_splits.hpp"
#include "output/output_stream.hpp"
#include "reports/xml_writer.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

using testrun::StartTagEnd;
using testrun::XmlWriter;

// The value tries to end its attribute and element and to open a second one, so an unescaped quote
// or bracket would change the structure of the document. The apostrophe stays as it is, since
// values stand in double quotes. Tab, line feed and carriage return become decimal references,
// because an XML parser turns the raw characters in an attribute value into spaces.
TESTRUN_CASE(xml_writer_escapes_attribute_values_itself) {
  XmlWriter xml;
  xml.open_element("e");
  xml.attribute("a", "x\"/><f b=\"& ' \t \n \r");
  xml.close_element();
  check_row("every special character", xml.text(),
            R"(<e a="x&quot;/&gt;&lt;f b=&quot;&amp; ' &#9; &#10; &#13;"/>)");
}

TESTRUN_CASE(xml_writer_self_closes_only_elements_without_content) {
  struct Row {
    std::string_view label;
    // Each row carries the calls, not a finished text, so that the loop can run them on a fresh
    // writer.
    std::function<void(XmlWriter&)> write;
    std::string_view text;
  };
  const std::array rows{
      Row{"empty element",
          [](XmlWriter& xml) {
            xml.open_element("e");
            xml.close_element();
          },
          "<e/>"},
      Row{"attributes in the order written, numbers in decimal",
          [](XmlWriter& xml) {
            xml.open_element("e");
            xml.attribute("z", "1");
            // The largest 64-bit value has 20 digits; going through a signed or a floating-point
            // type would change them.
            xml.attribute("a", std::numeric_limits<std::uint64_t>::max());
            xml.close_element();
          },
          R"(<e z="1" a="18446744073709551615"/>)"},
      Row{"children end the start tag and are closed innermost first",
          [](XmlWriter& xml) {
            xml.open_element("outer");
            xml.attribute("n", "1");
            xml.open_element("inner");
            xml.open_element("leaf");
            // close_element takes no name, so the writer has to know which element is innermost:
            // this call finds leaf without content and gives `<leaf/>`, the next one finds inner
            // with a child and gives `</inner>`.
            xml.close_element();
            xml.close_element();
            xml.open_element("sibling");
            xml.close_element();
            xml.close_element();
          },
          R"(<outer n="1"><inner><leaf/></inner><sibling/></outer>)"},
      Row{"character data ends the start tag and is split into sections",
          [](XmlWriter& xml) {
            xml.open_element("out");
            xml.attribute("n", "1");
            // The terminator inside the text is cut after its two brackets: the first section
            // holds `a]]`, the second starts with `>b`. The line break stands between sections as
            // `&#xA;`, and `c` gets a section of its own.
            xml.cdata("a]]>b\nc");
            xml.close_element();
          },
          R"(<out n="1"><![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[c]]></out>)"},
      Row{"empty character data is still content",
          [](XmlWriter& xml) {
            xml.open_element("out");
            xml.cdata("");
            xml.close_element();
          },
          "<out><![CDATA[]]></out>"},
      Row{"a spaced start tag ends with a space before the bracket",
          [](XmlWriter& xml) {
            xml.open_element("suite", StartTagEnd::spaced);
            xml.attribute("n", "1");
            xml.open_element("case");
            xml.close_element();
            xml.close_element();
          },
          R"(<suite n="1" ><case/></suite>)"},
      Row{"declaration, document and the closing line break",
          [](XmlWriter& xml) {
            xml.declaration();
            xml.open_element("root");
            xml.close_element();
            xml.end_line();
          },
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root/>\n"},
  };
  for (const Row& row : rows) {
    XmlWriter xml;
    row.write(xml);
    check_row(row.label, xml.text(), row.text);
  }
}

// Captured output reaches the writer in chunks, cut anywhere, also inside a character or a
// section terminator; it is written as if it were one text. A writer that writes out what it
// holds as it goes gives the same document.
TESTRUN_CASE(xml_writer_writes_chunked_output_as_if_joined) {
  // The cuts that matter fall inside `]]>`, `<?`, a line break pair or a multi-byte character. The
  // last text ends in the first two bytes of a three-byte character, which no later chunk
  // completes. Its literal is in two parts because `\x01b` would be read as one escape.
  constexpr std::string_view OUTPUTS[] = {"a]]>b",
                                          "]]]>]",
                                          "x<?y<",
                                          "]]<?>",
                                          "one\n\ntwo\r\n",
                                          "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                          "a\xFF\x01"
                                          "b\xE2\x82"};
  for (const std::string_view output : OUTPUTS) {
    // Worked out once from the whole text, so all splits of it are held to the same document.
    const std::string expected = "<out>" + testrun::cdata_form(output) + "</out>";
    for (const ChunkSplit& split : every_split(output)) {
      XmlWriter xml;
      xml.open_element("out");
      xml.cdata(split.chunks);
      xml.close_element();
      check_row(testrun::quoted(output) + split.label, xml.text(), expected);
    }
  }

  std::string large;
  for (int i = 0; i < 20'000; ++i) {
    // The lines add up to 288,890 bytes, far more than the 32 KiB checked at the end.
    large += "line ]]> " + std::to_string(i) + "\n";
  }
  // Declared before the writer that refers to it, so it is destroyed after it.
  testrun::StringOutput out;
  XmlWriter xml(out);
  xml.open_element("out");
  xml.cdata(testrun::ChunkedBytes(large));
  xml.close_element();
  // What has gone to the output comes first and what the writer still holds follows; only the two
  // together are the document.
  check_row("written out as built", out.text() + xml.text(),
            "<out>" + testrun::cdata_form(large) + "</out>");
  // A writer that kept everything until the end would pass the check above with an empty output,
  // and fails here.
  check_row("holds less than a piece at the end", xml.text().size() < 32 * 1024, true);
}
