// Splits a fuzzing input into fields: the bytes between NUL bytes, in order. Arguments and
// texts of the harnesses come from fields, so a seed is readable text with NUL separators and a
// dictionary word lands inside one field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

inline std::vector<std::string> split_fields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) {
    return fields;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = bytes.find('\0', start);
    fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return fields;
    }
    start = end + 1;
  }
}

// Reads fields one after another; past the end every field is empty.
class FieldReader {
 public:
  FieldReader(const std::uint8_t* data, std::size_t size) : fields_(split_fields(data, size)) {}

  bool done() const { return next_ >= fields_.size(); }

  // Each field is read once, so it is handed over rather than copied.
  std::string text() { return done() ? std::string() : std::move(fields_[next_++]); }

  // A small number from the first byte of the next field (0 when it is empty).
  unsigned choice() {
    if (done()) {
      return 0;
    }
    const std::string& field = fields_[next_++];
    return field.empty() ? 0u : static_cast<unsigned char>(field.front());
  }

 private:
  std::vector<std::string> fields_;
  std::size_t next_ = 0;
};

}  // namespace fuzz
