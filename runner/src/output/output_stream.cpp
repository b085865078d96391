#include "output/output_stream.hpp"

#include "platform/native_output.hpp"

namespace testrun {

namespace {

// Every write goes straight to the file, so there is nothing to flush.
class NativeOutput final : public OutputStream {
 public:
  NativeOutput(platform::NativeFile file, bool owned) : file_(file), owned_(owned) {}
  NativeOutput(const NativeOutput&) = delete;
  NativeOutput& operator=(const NativeOutput&) = delete;
  ~NativeOutput() override {
    if (owned_) {
      platform::close_file(file_);
    }
  }

  void write(std::string_view bytes) override { platform::write_all(file_, bytes); }
  void flush() override {}

 private:
  platform::NativeFile file_;
  bool owned_;
};

}  // namespace

std::unique_ptr<OutputStream> open_standard_output() {
  return std::make_unique<NativeOutput>(platform::prepare_standard_output(), false);
}

std::unique_ptr<OutputStream> open_native_output(platform::NativeFile file) {
  return std::make_unique<NativeOutput>(file, false);
}

std::unique_ptr<OutputStream> create_output_file(const std::string& path) {
  return std::make_unique<NativeOutput>(platform::create_file_for_writing(path), true);
}

void write_colored(OutputStream& out, std::string_view text, Color color, bool use_color) {
  if (!use_color) {
    out.write(text);
    return;
  }
  switch (color) {
    case Color::green:
      out.write("\x1b[32m");
      break;
    case Color::red:
      out.write("\x1b[31m");
      break;
    case Color::yellow:
      out.write("\x1b[33m");
      break;
  }
  out.write(text);
  out.write("\x1b[0m");
  out.flush();
}

}  // namespace testrun
