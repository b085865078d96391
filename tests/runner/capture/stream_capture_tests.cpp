// The buffer the capture installs on std::cout, std::cerr and std::clog: what a thread running
// a case writes goes into that case's buffer; anything else goes on to the buffer the stream
// had before, which alone decides when to write it out, as it would without the runner.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/capture.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

// Stands for the stream's previous buffer (C's stdout behind std::cout): keeps what reaches
// it and counts the flushes asked of it, each of which is a write call there.
class CountingSink final : public std::streambuf {
 public:
  std::string bytes;
  int flushes = 0;

 protected:
  int_type overflow(int_type ch) override {
    bytes.push_back(traits_type::to_char_type(ch));
    return ch;
  }
  std::streamsize xsputn(const char_type* text, std::streamsize count) override {
    bytes.append(text, static_cast<std::size_t>(count));
    return count;
  }
  int sync() override {
    ++flushes;
    return 0;
  }
};

struct Row {
  std::string_view label;
  bool captured;
  std::function<void(std::ostream&)> write;
  std::string passed_on;  // what reached the previous buffer
  int flushes;            // flushes it was asked for
  std::string captured_text;
};

// A hundred lines, each written in two pieces and a character.
void many_lines(std::ostream& out) {
  for (int i = 0; i < 100; ++i) {
    out.write("line ", 5);
    out << i;
    out.put('\n');
  }
}

std::string many_lines_text() {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  return text;
}

}  // namespace

TESTRUN_CASE(uncaptured_output_is_flushed_only_where_the_stream_asks) {
  const std::vector<Row> rows{
      {"many writes and characters: no flush of their own", false, many_lines, many_lines_text(), 0,
       ""},
      {"std::flush", false, [](std::ostream& out) { out << "a" << std::flush; }, "a", 1, ""},
      {"std::endl", false, [](std::ostream& out) { out << "a" << std::endl
                                                       << "b"; }, "a\nb", 1,
       ""},
      {"a stream that flushes after every output, as std::cerr does", false,
       [](std::ostream& out) {
         out << std::unitbuf << "a"
             << "b";
         out.write("c", 1);
       },
       "abc", 3, ""},
      {"captured: into the case's buffer, nothing passed on or flushed", true,
       [](std::ostream& out) {
         many_lines(out);
         out << std::endl;
       },
       "", 0, many_lines_text() + "\n"},
  };
  for (const Row& row : rows) {
    CountingSink sink;
    testrun::DispatchingBuffer dispatcher;
    dispatcher.pass_through_to(&sink);
    std::ostream out(&dispatcher);
    testrun::ChunkedBytes captured;
    // On a thread of its own, which runs no case: this case's own output is captured.
    std::thread writer([&] {
      std::optional<testrun::CaptureScope> scope;
      if (row.captured) {
        scope.emplace(captured);
      }
      row.write(out);
    });
    writer.join();
    check_row(row.label, sink.bytes, row.passed_on);
    check_row(row.label, sink.flushes, row.flushes);
    check_row(row.label, captured.joined(), row.captured_text);
  }
}
