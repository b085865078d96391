/*
 * Hashes bytes by mixing them into four words, one 8-byte block at a time, then a closing block
 * and three last rounds. Blocks are assembled with shifts, so the host's byte order has no
 * influence.
 */
#include "run/siphash.hpp"

#include <bit>
#include <cstddef>

namespace testrun {

namespace {

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575;
  std::uint64_t v1 = 0x646f72616e646f6d;
  std::uint64_t v2 = 0x6c7967656e657261;
  std::uint64_t v3 = 0x7465646279746573;
};

void sip_round(SipState& s) {
  s.v0 += s.v1;
  s.v1 = std::rotl(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = std::rotl(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = std::rotl(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = std::rotl(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = std::rotl(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = std::rotl(s.v2, 32);
}

void compress(SipState& s, std::uint64_t block) {
  s.v3 ^= block;
  sip_round(s);
  s.v0 ^= block;
}

// Takes at most 8 bytes, as a longer view would shift past 64 bits; an empty one gives 0.
std::uint64_t load_le(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  // The key is zero, so the initial state is the constants themselves.
  SipState state;
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    compress(state, load_le(bytes.substr(offset, 8)));
  }
  // The tail has at most 7 bytes, leaving the top byte for the length modulo 256. For 11 bytes,
  // the tail fills bits 0 to 23 and 11 sits at bit 56.
  const std::uint64_t last =
      (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56) | load_le(bytes.substr(whole));
  compress(state, last);
  state.v2 ^= 0xff;
  sip_round(state);
  sip_round(state);
  sip_round(state);
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

void append_le64(std::string& message, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    message.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
}

}  // namespace testrun
