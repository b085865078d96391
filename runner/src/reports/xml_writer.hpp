// Builds an XML document without line breaks between its pieces. The writer escapes every
// attribute value and all character data itself, and closes each element in the form its
// content calls for, so no caller writes markup by hand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"
#include "reports/report_encoding.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

// How a start tag ends once its attributes are written. The suite element of the XML report
// ends its start tag with " >"; the format fixes that byte.
enum class StartTagEnd { plain, spaced };

class XmlWriter {
 public:
  XmlWriter() = default;
  // Writes the text to out once it holds a piece's worth, so that a long document, and the
  // captured output in it, is never held whole; text() is then what is left.
  explicit XmlWriter(OutputStream& out) : spill_(&out) {}

  // <?xml version="1.0" encoding="UTF-8"?>
  void declaration();

  // Opens an element inside the current one. Its start tag stays open for attributes until
  // the element gets content or is closed.
  void open_element(std::string_view name, StartTagEnd end = StartTagEnd::plain);
  // An attribute of the element just opened; the value is escaped for a double-quoted
  // attribute (markup, line breaks and what XML cannot carry).
  void attribute(std::string_view name, std::string_view value);
  void attribute(std::string_view name, std::uint64_t value);
  // Text as content of the current element, in CDATA sections that never end early, with
  // line breaks as character references between them.
  void cdata(std::string_view text);
  void cdata(const ChunkedBytes& bytes);
  // The same for content given in parts, which are decoded one by one (a part never continues
  // a character that the one before began).
  void open_cdata();
  void cdata_part(std::string_view text);
  void close_cdata();
  // Closes the innermost open element: "/>" when it got no content, else its end tag.
  void close_element();

  // A line break: the document is one line, ended by one.
  void end_line();

  // Everything written since the writer was made, less what went to the output given.
  const std::string& text() const { return text_; }

 private:
  struct OpenElement {
    std::string name;
    StartTagEnd end;
  };

  // Ends the start tag of the innermost element when it is still open for attributes.
  void end_start_tag();
  void spill_when_large();

  OutputStream* spill_ = nullptr;
  std::optional<CdataEncoder> cdata_;  // while content is given in parts
  std::string text_;
  std::vector<OpenElement> open_elements_;
  bool start_tag_open_ = false;
};

}  // namespace testrun
