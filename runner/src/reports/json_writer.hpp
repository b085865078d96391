// Builds JSON event lines: flat objects written "{ " ... " }" with ": " after each key and
// ", " between members, each object ended by a line break. The writer escapes every key and
// string value itself, so no caller puts text between quotation marks by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testrun {

class JsonLineWriter {
 public:
  // Starts an object; every member until close_object belongs to it.
  void open_object();
  // Ends the object and its line.
  void close_object();

  // A member whose value is any text: invalid UTF-8 becomes U+FFFD, then the bytes are escaped.
  void string_member(std::string_view key, std::string_view text);
  void number_member(std::string_view key, std::uint64_t value);
  void bool_member(std::string_view key, bool value);
  // A member whose value is already JSON, written as given: for numbers the writer has no form
  // of its own, such as durations in seconds.
  void raw_member(std::string_view key, std::string_view json_value);

  // Everything written since the writer was made.
  const std::string& text() const { return text_; }

 private:
  void begin_member(std::string_view key);

  std::string text_;
  bool object_has_members_ = false;
};

}  // namespace testrun
