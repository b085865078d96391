#include "reports/xml_writer.hpp"

#include "reports/report_encoding.hpp"

namespace testrun {

void XmlWriter::declaration() {
  text_ += R"(<?xml version="1.0" encoding="UTF-8"?>)";
}

void XmlWriter::open_element(std::string_view name, StartTagEnd end) {
  end_start_tag();
  text_ += '<';
  text_ += name;
  open_elements_.push_back({std::string(name), end});
  start_tag_open_ = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  text_ += ' ';
  text_ += name;
  text_ += "=\"";
  append_xml_attribute_value(text_, value);
  text_ += '"';
}

void XmlWriter::attribute(std::string_view name, std::uint64_t value) {
  attribute(name, std::to_string(value));
}

void XmlWriter::cdata(std::string_view text) {
  end_start_tag();
  text_ += cdata_form(text);
}

void XmlWriter::close_element() {
  if (start_tag_open_) {
    text_ += "/>";
    start_tag_open_ = false;
  } else {
    text_ += "</";
    text_ += open_elements_.back().name;
    text_ += '>';
  }
  open_elements_.pop_back();
}

void XmlWriter::end_line() {
  text_ += '\n';
}

void XmlWriter::end_start_tag() {
  if (!start_tag_open_) {
    return;
  }
  text_ += open_elements_.back().end == StartTagEnd::spaced ? " >" : ">";
  start_tag_open_ = false;
}

}  // namespace testrun
