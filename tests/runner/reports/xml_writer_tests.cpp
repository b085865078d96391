// The XML writer: escaping by structure of attribute values and character data, and the form
// in which each element is closed.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "reports/xml_writer.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

using testrun::StartTagEnd;
using testrun::XmlWriter;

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
