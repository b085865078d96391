// Where reports go: the real standard output, the log file, or a string in tests. Every write
// is checked; a failed write throws IoError, which ends the listing or run with status 101.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "platform/standard_streams.hpp"
#include "text/utf8.hpp"

namespace testrun {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(std::string_view bytes) = 0;  // throws IoError
  virtual void flush() = 0;                        // throws IoError
};

// Collects everything written; for tests of the reporters.
class StringOutput final : public OutputStream {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  void flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The process's real standard output, written without going through std::cout, so that
// captured test output never mixes with reports.
std::unique_ptr<OutputStream> open_standard_output();

// An open file of the platform (a private duplicate of standard output, say), written without
// buffering; the caller keeps it open while the stream is used.
std::unique_ptr<OutputStream> open_native_output(platform::NativeFile file);

// Creates (or truncates) the file; throws IoError when it cannot.
std::unique_ptr<OutputStream> create_output_file(const std::string& path);

enum class Color { green, red, yellow };

// Writes text in the colour when use_color is set, resetting the colour and flushing after it;
// writes it plain otherwise.
void write_colored(OutputStream& out, std::string_view text, Color color, bool use_color);

}  // namespace testrun
