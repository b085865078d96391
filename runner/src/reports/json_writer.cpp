#include "reports/json_writer.hpp"

#include "reports/report_encoding.hpp"

namespace testrun {

void JsonLineWriter::open_object() {
  // Room for a typical event line at once, rather than growing through three allocations.
  text_.reserve(text_.size() + 128);
  text_ += "{ ";
  object_has_members_ = false;
}

void JsonLineWriter::close_object() {
  text_ += " }\n";
}

void JsonLineWriter::string_member(std::string_view key, std::string_view text) {
  begin_member(key);
  text_ += '"';
  append_json_string_body(text_, text);
  text_ += '"';
}

void JsonLineWriter::number_member(std::string_view key, std::uint64_t value) {
  raw_member(key, std::to_string(value));
}

void JsonLineWriter::bool_member(std::string_view key, bool value) {
  raw_member(key, value ? "true" : "false");
}

void JsonLineWriter::raw_member(std::string_view key, std::string_view json_value) {
  begin_member(key);
  text_ += json_value;
}

void JsonLineWriter::begin_member(std::string_view key) {
  if (object_has_members_) {
    text_ += ", ";
  }
  object_has_members_ = true;
  text_ += '"';
  append_json_string_body(text_, key);
  text_ += "\": ";
}

}  // namespace testrun
