// SipHash-1-3 (one compression round per block, three finalization rounds) with both key
// halves 0: the hash that fixes the shuffled order of a run, identical on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testrun {

std::uint64_t siphash13(std::string_view bytes);

// Appends the value as 8 bytes, least significant first: how numbers enter a hashed message.
void append_le64(std::string& message, std::uint64_t value);

}  // namespace testrun
