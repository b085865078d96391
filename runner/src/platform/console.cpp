/*
 * Tells whether an output is a terminal, gets it ready for escape sequences and measures its
 * width, through the console API on Windows and terminal calls elsewhere. On Windows, readying an
 * output changes the console's mode, which stays changed after the call.
 */
#include "platform/platform.hpp"

#include "platform/standard_streams.hpp"

#ifdef _WIN32
#include "platform/windows_api.hpp"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace testrun::platform {

bool standard_output_is_terminal() {
#ifdef _WIN32
  // A console handle has a console mode; NUL, files and pipes do not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
  return ::isatty(STDOUT_FILENO) == 1;
#endif
}

#ifdef _WIN32
namespace {

bool enable_virtual_terminal(HANDLE output) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) {
    return false;
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    return true;
  }
  return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace
#endif

bool enable_terminal_colors() {
#ifdef _WIN32
  return enable_virtual_terminal(GetStdHandle(STD_OUTPUT_HANDLE));
#else
  // True even for a file or pipe, so whether the output is a terminal has to be asked separately.
  return true;
#endif
}

bool prepare_terminal_for_sequences(NativeFile file) {
#ifdef _WIN32
  return enable_virtual_terminal(reinterpret_cast<HANDLE>(file));
#else
  return ::isatty(static_cast<int>(file)) == 1;
#endif
}

std::optional<std::size_t> terminal_columns(NativeFile file) {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(file), &info)) {
    return std::nullopt;
  }
  // Both edges are inside the window: 0 to 119 makes 120 columns.
  const SHORT columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(columns)) : std::nullopt;
#else
  winsize size{};
  // A terminal that does not know its size reports 0 columns, which counts as no answer.
  if (::ioctl(static_cast<int>(file), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
#endif
}

}  // namespace testrun::platform
