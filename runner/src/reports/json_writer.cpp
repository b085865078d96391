/*
 * Appends JSON text to one string, member by member. Each kind of member passes through
 * begin_member, which places the comma and the escaped key before the value is added. When an
 * output was given, string parts may move the text built so far into it, so the caller still has
 * to write what text() holds after close_object.
 */
#include "reports/json_writer.hpp"

#include "reports/report_encoding.hpp"
#include "text/utf8.hpp"

namespace testrun {

void JsonLineWriter::open_object() {
  // Room for a typical event line at once, rather than growing through three allocations.
  text_.reserve(text_.size() + 128);
  text_ += "{ ";
  // Without this reset, a second object from the same writer would begin with a comma.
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

void JsonLineWriter::open_string_member(std::string_view key) {
  begin_member(key);
  text_ += '"';
}

void JsonLineWriter::string_part(std::string_view text) {
  append_json_string_body(text_, text);
  spill_when_large();
}

void JsonLineWriter::string_part(const ChunkedBytes& bytes) {
  utf8_lossy_pieces(bytes, [this](std::string_view piece) {
    append_json_escaped(text_, piece);
    // Checked inside the callback, so the buffer is emptied while a long value is still being
    // read.
    spill_when_large();
  });
}

void JsonLineWriter::close_string_member() {
  text_ += '"';
}

void JsonLineWriter::spill_when_large() {
  constexpr std::size_t PIECE_BYTES = 64 * 1024;
  // The check follows the append, so the text can exceed 64 KiB by part of the last piece. The cut
  // may fall inside a value, which then goes on in the emptied string; the next comma depends on
  // object_has_members_, not on the text, and so is unaffected.
  if (spill_ != nullptr && text_.size() >= PIECE_BYTES) {
    spill_->write(text_);
    text_.clear();
  }
}

void JsonLineWriter::number_member(std::string_view key, std::uint64_t value) {
  raw_member(key, std::to_string(value));
}

void JsonLineWriter::bool_member(std::string_view key, bool value) {
  raw_member(key, value ? "true" : "false");
}

void JsonLineWriter::string_array_member(std::string_view key,
                                         std::span<const std::string_view> texts) {
  begin_member(key);
  text_ += '[';
  for (std::size_t index = 0; index < texts.size(); ++index) {
    text_ += index == 0 ? "\"" : ", \"";
    append_json_string_body(text_, texts[index]);
    text_ += '"';
  }
  text_ += ']';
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
