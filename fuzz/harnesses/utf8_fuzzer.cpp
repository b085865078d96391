// The UTF-8 decoders against the reference decoder: the runner's (an ill-formed sequence is
// replaced as a whole by its longest well-formed prefix) and the projection's (each byte of
// an ill-formed sequence is replaced on its own), plus the projection's UTF-16 conversion
// over the same bytes read as 16-bit units. Same validity, same characters, same
// replacements, at every offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dashboard/unicode.hpp"
#include "oracle.hpp"
#include "reference_utf8.hpp"
#include "text/utf8.hpp"

namespace {

std::string at_offset(std::string_view text, std::size_t offset) {
  return "  input " + fuzz::shown(text) + " at offset " + std::to_string(offset);
}

// Each byte of an ill-formed sequence as its own U+FFFD.
std::string per_byte_lossy(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const fuzz::utf8::Character character = fuzz::utf8::decode(text, at);
    if (character.valid) {
      // Well-formed bytes are copied through unchanged, so a valid input must come back identical.
      out += text.substr(at, character.length);
      at += character.length;
    } else {
      fuzz::utf8::append(out, fuzz::utf8::REPLACEMENT);
      ++at;
    }
  }
  return out;
}

// A high unit directly followed by a low one makes one character. Any other surrogate is replaced
// on its own, so a low unit before a high one gives two replacements.
std::string utf16_reference(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      fuzz::utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      // The low unit has been used, so it is skipped; otherwise it would be replaced as a lone
      // surrogate as well.
      ++i;
    } else {
      fuzz::utf8::append(out, high || low ? fuzz::utf8::REPLACEMENT : unit);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Stepping by single bytes also starts decoding in the middle of characters, on continuation
  // bytes, which a walk from character to character would miss.
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    const fuzz::utf8::Character expected = fuzz::utf8::decode(text, offset);

    const testrun::Utf8Character runner = testrun::decode_utf8_at(text, offset);
    // The length has to agree for ill-formed sequences too, as it decides where decoding resumes.
    // The runner's code point is compared just for valid ones.
    FUZZ_ORACLE(runner.valid == expected.valid && runner.length == expected.length &&
                    (!expected.valid || runner.code_point == expected.code_point),
                at_offset(text, offset) + ": runner valid " + std::to_string(runner.valid) +
                    " length " + std::to_string(runner.length) + " U+" +
                    std::to_string(runner.code_point) + ", reference valid " +
                    std::to_string(expected.valid) + " length " + std::to_string(expected.length) +
                    " U+" + std::to_string(expected.code_point));

    const dashboard::unicode::DecodedCharacter projection =
        dashboard::unicode::decode_at(text, offset);
    // For E2 82 41 the reference reports an ill-formed sequence of two bytes, while the projection
    // must advance by one and meet 82 separately.
    const std::size_t projection_length = expected.valid ? expected.length : 1;
    FUZZ_ORACLE(projection.valid == expected.valid && projection.length == projection_length &&
                    projection.code_point == expected.code_point,
                at_offset(text, offset) + ": projection valid " + std::to_string(projection.valid) +
                    " length " + std::to_string(projection.length) + " U+" +
                    std::to_string(projection.code_point) + ", reference valid " +
                    std::to_string(expected.valid) + " length " +
                    std::to_string(projection_length) + " U+" +
                    std::to_string(expected.code_point));
  }

  // Whole texts are checked as well, because the loops that join characters could go wrong even if
  // each single decoding is right.
  FUZZ_ORACLE(testrun::is_valid_utf8(text) == fuzz::utf8::is_valid(text),
              "  input " + fuzz::shown(text));
  fuzz::expect_equal("runner's lossy decoding", testrun::utf8_lossy(text), fuzz::utf8::lossy(text));
  fuzz::expect_equal("projection's lossy decoding", dashboard::unicode::to_valid_utf8(text),
                     per_byte_lossy(text));

  // An odd last byte is left out. Starting from raw bytes lets lone and swapped surrogates occur
  // freely.
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // The low byte comes first, so bytes 3D D8 give the unit D83D.
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  fuzz::expect_equal("UTF-16 conversion",
                     dashboard::unicode::utf16_to_utf8(std::u16string_view(units)),
                     utf16_reference(units));
  return 0;
}
