// Bytes in chunks cut in every way that matters to a reader of captured output: whole, cut once
// or twice anywhere, and a byte per chunk. Each way comes with a label naming its cuts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/chunked_bytes.hpp"

struct ChunkSplit {
  std::string label;  // " |1 |3" for cuts after the first and the third byte
  testrun::ChunkedBytes chunks;
};

inline testrun::ChunkedBytes cut_at(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  testrun::ChunkedBytes chunks;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    chunks.append(testrun::ChunkedBytes(bytes.substr(from, cut - from)));
    from = cut;
  }
  chunks.append(testrun::ChunkedBytes(bytes.substr(from)));
  return chunks;
}

inline std::vector<ChunkSplit> every_split(std::string_view bytes) {
  std::vector<std::vector<std::size_t>> all_cuts{{}};
  std::vector<std::size_t> every_byte;
  for (std::size_t first = 1; first < bytes.size(); ++first) {
    every_byte.push_back(first);
    for (std::size_t second = first; second < bytes.size(); ++second) {
      all_cuts.push_back(first == second ? std::vector{first} : std::vector{first, second});
    }
  }
  all_cuts.push_back(every_byte);
  std::vector<ChunkSplit> splits;
  for (const std::vector<std::size_t>& cuts : all_cuts) {
    std::string label;
    for (const std::size_t cut : cuts) {
      label += " |" + std::to_string(cut);
    }
    splits.push_back({std::move(label), cut_at(bytes, cuts)});
  }
  return splits;
}
