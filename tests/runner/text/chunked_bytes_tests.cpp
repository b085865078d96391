// Captured bytes in chunks that never move.
#include <string>
#include <string_view>
#include <utility>

#include "row_check.hpp"
#include "testrun/testrun.hpp"
#include "text/chunked_bytes.hpp"

// What a case writes arrives in pieces of every size, by single characters and as whole
// outputs joined to it; all of it comes back once, in order, also in a copy.
TESTRUN_CASE(chunked_bytes_keep_every_byte_once_in_order) {
  const std::string large(3u << 20, 'L');  // past the largest chunk grown
  const std::string medium(70'000, 'm');
  testrun::ChunkedBytes bytes;
  std::string expected;
  const auto append = [&](std::string_view piece) {
    bytes.append(piece);
    expected += piece;
  };
  append("");
  append("first ");
  for (char character : std::string_view("by character ")) {
    bytes.push_back(character);
    expected += character;
  }
  append(medium);
  testrun::ChunkedBytes joined_in("joined in ");
  joined_in.append(std::string_view(large));
  bytes.append(std::move(joined_in));
  expected += "joined in " + large;
  append(" last");
  check_row("appended", bytes.joined(), expected);
  check_row("size", bytes.size(), expected.size());
  check_row("the joined one left empty", joined_in.empty(), true);
  const testrun::ChunkedBytes copied = bytes;
  check_row("copy", copied.joined(), expected);
  testrun::ChunkedBytes moved = std::move(bytes);
  check_row("moved", moved.joined(), expected);
  check_row("moved from", bytes.empty(), true);
}
