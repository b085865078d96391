#include "reports/output.hpp"

#include "platform/files.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace testrun {

#ifdef _WIN32
using platform::last_error;
using platform::widen;
#else
using platform::errno_error;
#endif

namespace {

#ifdef _WIN32

class HandleOutput final : public OutputStream {
 public:
  HandleOutput(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  HandleOutput(const HandleOutput&) = delete;
  HandleOutput& operator=(const HandleOutput&) = delete;
  ~HandleOutput() override {
    if (owned_) {
      CloseHandle(handle_);
    }
  }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk =
          bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
        throw last_error();
      }
      bytes.remove_prefix(written);
    }
  }
  void flush() override {}

 private:
  HANDLE handle_;
  bool owned_;
};

#else

// Does nothing: a write to a pipe whose reader went away then fails with EPIPE. Unlike an
// ignored signal, a caught one is back at its default action in every program a case starts
// (exec resets it), so those programs end on a broken pipe as they expect.
void on_broken_pipe(int) {}

class DescriptorOutput final : public OutputStream {
 public:
  DescriptorOutput(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;
  ~DescriptorOutput() override {
    if (owned_) {
      ::close(descriptor_);
    }
  }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw errno_error(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  // Every write goes straight to the descriptor, so there is nothing to flush.
  void flush() override {}

 private:
  int descriptor_;
  bool owned_;
};

#endif

}  // namespace

std::unique_ptr<OutputStream> open_standard_output() {
#ifdef _WIN32
  // Reports are written byte for byte; C's streams would turn "\n" into "\r\n" in what tests
  // print without capture and in the runner's messages on standard error.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return std::make_unique<HandleOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false);
#else
  // A reader that went away must show as a write error, not end the process by a signal.
  struct sigaction broken_pipe = {};
  broken_pipe.sa_handler = on_broken_pipe;
  sigemptyset(&broken_pipe.sa_mask);
  broken_pipe.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &broken_pipe, nullptr);
  return std::make_unique<DescriptorOutput>(STDOUT_FILENO, false);
#endif
}

std::unique_ptr<OutputStream> open_native_output(platform::NativeFile file) {
#ifdef _WIN32
  return std::make_unique<HandleOutput>(reinterpret_cast<HANDLE>(file), false);
#else
  return std::make_unique<DescriptorOutput>(static_cast<int>(file), false);
#endif
}

std::unique_ptr<OutputStream> create_output_file(const std::string& path) {
#ifdef _WIN32
  const HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw last_error();
  }
  return std::make_unique<HandleOutput>(handle, true);
#else
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    throw errno_error(errno);
  }
  return std::make_unique<DescriptorOutput>(descriptor, true);
#endif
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
  // The reset keeps the colour from running into whatever is written next; the plain path above
  // neither resets nor flushes.
  out.write("\x1b[0m");
  out.flush();
}

}  // namespace testrun
