// Captured output as a case's capture keeps it: in chunks, here of a few bytes each, so that the
// reporters meet characters and markup cut by a chunk's end.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/chunked_bytes.hpp"

namespace fuzz {

inline testrun::ChunkedBytes in_chunks(std::string_view bytes, std::size_t chunk_size) {
  testrun::ChunkedBytes chunks;
  for (std::size_t at = 0; at < bytes.size(); at += chunk_size) {
    chunks.append(testrun::ChunkedBytes(bytes.substr(at, chunk_size)));
  }
  return chunks;
}

}  // namespace fuzz
