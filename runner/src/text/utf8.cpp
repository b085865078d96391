#include "text/utf8.hpp"

namespace testrun {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

}  // namespace

Utf8Character decode_utf8_at(std::string_view text, std::size_t index) {
  const auto lead = static_cast<unsigned char>(text[index]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  // The length of the sequence and the range its second byte must fall in; the later bytes
  // are always 0x80..0xBF. These ranges rule out overlong forms, surrogates and values above
  // U+10FFFF.
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {};
  }
  std::size_t valid = 1;
  while (valid < length && index + valid < text.size()) {
    const auto next = static_cast<unsigned char>(text[index + valid]);
    const unsigned char low = valid == 1 ? second_low : 0x80;
    const unsigned char high = valid == 1 ? second_high : 0xBF;
    if (next < low || next > high) {
      break;
    }
    code_point = (code_point << 6) | (next & 0x3F);
    ++valid;
  }
  if (valid < length) {
    return {0, valid, false};
  }
  return {code_point, length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Character character = decode_utf8_at(bytes, at);
    if (!character.valid) {
      return false;
    }
    at += character.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Character character = decode_utf8_at(bytes, at);
    if (character.valid) {
      out.append(bytes.substr(at, character.length));
    } else {
      out.append(REPLACEMENT_CHARACTER);
    }
    at += character.length;
  }
  return out;
}

namespace {

// Emits the valid characters of text from at on, and a replacement for each invalid sequence,
// stopping before an incomplete sequence at the end when more bytes may complete it. Returns
// where it stopped.
std::size_t emit_lossy(std::string_view text, std::size_t at, bool more_follow,
                       const std::function<void(std::string_view)>& emit) {
  // Bounded, so that whoever escapes a piece holds little at a time.
  constexpr std::size_t LARGEST_PIECE = 64 * 1024;
  std::size_t run_start = at;
  while (at < text.size()) {
    if (at - run_start >= LARGEST_PIECE) {
      emit(text.substr(run_start, at - run_start));
      run_start = at;
    }
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Character character = decode_utf8_at(text, at);
    if (character.valid) {
      at += character.length;
      continue;
    }
    if (more_follow && at + character.length == text.size()) {
      break;
    }
    if (at > run_start) {
      emit(text.substr(run_start, at - run_start));
    }
    emit(REPLACEMENT_CHARACTER);
    at += character.length;
    run_start = at;
  }
  if (at > run_start) {
    emit(text.substr(run_start, at - run_start));
  }
  return at;
}

}  // namespace

void utf8_lossy_pieces(const ChunkedBytes& bytes,
                       const std::function<void(std::string_view)>& emit) {
  // The start of a sequence that a chunk's end cut (at most three bytes), then the next
  // chunk's first bytes, decoded as one character.
  std::string held;
  std::size_t chunks_left = 0;
  bytes.for_each_chunk([&](std::string_view) { ++chunks_left; });
  bytes.for_each_chunk([&](std::string_view chunk) {
    --chunks_left;
    const bool more_follow = chunks_left > 0;
    std::size_t at = 0;
    if (!held.empty()) {
      const std::size_t held_before = held.size();
      held.append(chunk.substr(0, 4 - held_before));
      const Utf8Character first = decode_utf8_at(held, 0);
      const bool chunk_taken = held.size() == held_before + chunk.size();
      if (!first.valid && first.length == held.size() && chunk_taken && more_follow) {
        return;  // this chunk was too short to complete it
      }
      emit(first.valid ? std::string_view(held).substr(0, first.length) : REPLACEMENT_CHARACTER);
      // The held bytes began the sequence, so it reaches past them.
      at = first.length - held_before;
      held.clear();
    }
    const std::size_t stop = emit_lossy(chunk, at, more_follow, emit);
    held.assign(chunk.substr(stop));
  });
  if (!held.empty()) {
    emit_lossy(held, 0, false, emit);
  }
}

}  // namespace testrun
