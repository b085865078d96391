/*
 * Appends markup to one string while a stack remembers which elements are open. A start tag stays
 * unfinished so that attributes can follow it; the next child, content or close finishes it, so
 * attributes must come before those. With an output given, the string is written there and emptied
 * when it has grown large after content or a closed element.
 */
#include "reports/xml_writer.hpp"

#include "reports/report_encoding.hpp"
#include "text/utf8.hpp"

namespace testrun {

void XmlWriter::declaration() {
  text_ += R"(<?xml version="1.0" encoding="UTF-8"?>)";
}

void XmlWriter::open_element(std::string_view name, StartTagEnd end) {
  // Before the push, since this reads the parent's ending style from the top of the stack.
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
  open_cdata();
  cdata_part(text);
  close_cdata();
}

void XmlWriter::cdata(const ChunkedBytes& bytes) {
  open_cdata();
  utf8_lossy_pieces(bytes, [this](std::string_view piece) {
    cdata_->feed(piece);
    // Checked after each piece, so a large capture leaves in parts rather than gathering in text_.
    spill_when_large();
  });
  close_cdata();
}

void XmlWriter::open_cdata() {
  end_start_tag();
  cdata_.emplace(text_);
}

void XmlWriter::cdata_part(std::string_view text) {
  cdata_->feed(utf8_lossy(text));
  spill_when_large();
}

void XmlWriter::close_cdata() {
  cdata_->finish();
  cdata_.reset();
  spill_when_large();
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
  spill_when_large();
}

void XmlWriter::end_line() {
  text_ += '\n';
}

void XmlWriter::spill_when_large() {
  constexpr std::size_t PIECE_BYTES = 32 * 1024;
  if (spill_ != nullptr && text_.size() >= PIECE_BYTES) {
    spill_->write(text_);
    text_.clear();
  }
}

void XmlWriter::end_start_tag() {
  if (!start_tag_open_) {
    return;
  }
  text_ += open_elements_.back().end == StartTagEnd::spaced ? " >" : ">";
  start_tag_open_ = false;
}

}  // namespace testrun
