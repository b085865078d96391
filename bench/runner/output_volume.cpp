// A large output written by one case, for output_volume.py: its peak memory when the output is
// captured, and its write calls and time when it is not. The size is the setting
// BENCH_OUTPUT_MB (decimal megabytes, default 200), written as 100-byte lines. Built twice: as a
// test program of two cases (through std::cout, and through C's stdio), and with
// BENCH_PLAIN_PROGRAM as a plain program that writes the same through std::cout from main.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#ifndef BENCH_PLAIN_PROGRAM
#include <array>

#include "testrun/table.hpp"
#endif

namespace {

constexpr std::size_t LINE_BYTES = 100;

std::size_t line_count() {
  const char* const setting = std::getenv("BENCH_OUTPUT_MB");
  const std::size_t megabytes = setting != nullptr ? std::stoul(setting) : 200;
  return megabytes * 1'000'000 / LINE_BYTES;
}

std::string line() {
  std::string text(LINE_BYTES - 1, 'x');
  text += '\n';
  return text;
}

void writes_through_the_stream() {
  const std::string text = line();
  for (std::size_t i = line_count(); i > 0; --i) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

#ifndef BENCH_PLAIN_PROGRAM
void writes_through_stdio() {
  const std::string text = line();
  for (std::size_t i = line_count(); i > 0; --i) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

constexpr testrun::TestDescriptor describe(std::string_view name, testrun::TestFunction body) {
  return testrun::TestDescriptor{.name = name,
                                 .source_path = __FILE__,
                                 .start_line = 1,
                                 .start_col = 1,
                                 .end_line = 1,
                                 .end_col = 1,
                                 .kind = testrun::TestKind::integration,
                                 .function = body};
}

constexpr testrun::TestDescriptor STREAM_CASE =
    describe("writes_through_the_stream", testrun::test_fn<&writes_through_the_stream>());
constexpr testrun::TestDescriptor STDIO_CASE =
    describe("writes_through_stdio", testrun::test_fn<&writes_through_stdio>());
// In name order, as a table must be.
constexpr std::array REGISTERED_TESTS{&STDIO_CASE, &STREAM_CASE};
#endif

}  // namespace

int main() {
#ifdef BENCH_PLAIN_PROGRAM
  writes_through_the_stream();
#else
  testrun::run_registered_tests(REGISTERED_TESTS);
#endif
}
