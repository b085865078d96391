// Builds JSON event lines: flat objects written "{ " ... " }" with ": " after each key and
// ", " between members, each object ended by a line break. The writer escapes every key and
// string value itself, so no caller puts text between quotation marks by hand.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/output_stream.hpp"
#include "text/chunked_bytes.hpp"

namespace testrun {

class JsonLineWriter {
 public:
  JsonLineWriter() = default;
  // Writes the text to out while a long string value is being escaped, once it holds a piece's
  // worth, so that captured output is never held escaped in full; text() is then what is left.
  explicit JsonLineWriter(OutputStream& out) : spill_(&out) {}

  // Starts an object; every member until close_object belongs to it.
  void open_object();
  // Ends the object and its line.
  void close_object();

  // A member whose value is any text: invalid UTF-8 becomes U+FFFD, then the bytes are escaped.
  void string_member(std::string_view key, std::string_view text);
  // The same for a value given in parts, which are decoded and escaped one by one (a part never
  // continues a character that the one before began).
  void open_string_member(std::string_view key);
  void string_part(std::string_view text);
  void string_part(const ChunkedBytes& bytes);
  void close_string_member();
  void number_member(std::string_view key, std::uint64_t value);
  void bool_member(std::string_view key, bool value);
  // A member whose value is an array of texts, each written as string_member writes its text:
  // ["a", "b"], [] when there are none.
  void string_array_member(std::string_view key, std::span<const std::string_view> texts);
  // A member whose value is already JSON, written as given: for numbers the writer has no form
  // of its own, such as durations in seconds.
  void raw_member(std::string_view key, std::string_view json_value);

  // Everything written since the writer was made, less what went to the output given.
  const std::string& text() const { return text_; }

 private:
  void begin_member(std::string_view key);
  void spill_when_large();

  OutputStream* spill_ = nullptr;
  std::string text_;
  bool object_has_members_ = false;
};

}  // namespace testrun
