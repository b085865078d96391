// UTF-8 as the runner reads it: one decoder for every place that checks or repairs text
// (environment settings, captured output, report values).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "text/chunked_bytes.hpp"

namespace testrun {

// One character of a UTF-8 text. For an invalid sequence, valid is false and length is its
// longest well-formed prefix (at least one byte), which a lossy decoding replaces by one
// U+FFFD.
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

// Decodes the character that starts at index (index < text.size()). Overlong forms,
// surrogates and values above U+10FFFF are invalid.
Utf8Character decode_utf8_at(std::string_view text, std::size_t index);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Decodes bytes kept in chunks as utf8_lossy decodes them joined, without joining them: emit
// receives the decoded text in pieces of whole characters, at most 64 KiB and a character
// each, which together are that text. A character split between two chunks is decoded whole.
void utf8_lossy_pieces(const ChunkedBytes& bytes,
                       const std::function<void(std::string_view)>& emit);

}  // namespace testrun
