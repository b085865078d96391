// The one UTF-8 decoder: lossy decoding of whole texts and of texts in chunks.
#include <string>
#include <string_view>
#include <vector>

#include "chunk_splits.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"
#include "text/utf8.hpp"

namespace {

struct LossyRow {
  std::string_view label;
  std::string_view input;
  std::string_view expected;
};

std::vector<LossyRow> lossy_rows() {
  using namespace std::string_view_literals;
  return {

      {"ascii", "plain text\n", "plain text\n"},
      {"valid multi-byte", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"nul passes", "a\0b"sv, "a\0b"sv},
      {"stray continuation",
       "a\x80"
       "z",
       "a\xef\xbf\xbd"
       "z"},
      {"invalid lead bytes", "\xc0\xc1\xf5\xff",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"truncated at end", "ab\xe2\x82", "ab\xef\xbf\xbd"},
      {"truncated before ascii",
       "\xf0\x9f\x98"
       "z",
       "\xef\xbf\xbd"
       "z"},
      {"overlong three-byte", "\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"last scalar value", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"broken then valid", "\xe2\x28\xa1", "\xef\xbf\xbd(\xef\xbf\xbd"},
  };
}

}  // namespace

TESTRUN_CASE(utf8_lossy_replaces_each_broken_sequence) {
  for (const LossyRow& row : lossy_rows()) {
    check_row(row.label, testrun::utf8_lossy(row.input), row.expected);
  }
}

// Captured output is decoded chunk by chunk; a sequence cut by a chunk's end must decode as if
// the bytes were one text, with one or two cuts anywhere and with every byte a chunk of its own.
TESTRUN_CASE(utf8_lossy_pieces_decode_chunks_as_one_text) {
  for (const LossyRow& row : lossy_rows()) {
    for (const ChunkSplit& split : every_split(row.input)) {
      std::string decoded;
      bool pieces_whole = true;
      testrun::utf8_lossy_pieces(split.chunks, [&](std::string_view piece) {
        pieces_whole = pieces_whole && !piece.empty() && testrun::is_valid_utf8(piece);
        decoded += piece;
      });
      const std::string label = std::string(row.label) + split.label;
      check_row(label, decoded, row.expected);
      check_row(label + " (pieces of whole characters)", pieces_whole, true);
    }
  }
}
