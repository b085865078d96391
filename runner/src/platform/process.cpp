#include <chrono>
#include <thread>

#include "base/internal_failure.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

#ifdef _WIN32
#include "platform/windows_api.hpp"
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include <bit>
#include <cstdint>
#include <cwchar>
#else
#include <pthread.h>
#include <sched.h>

#include <atomic>

#include <cstdlib>
#include <fstream>
#include <iterator>
#endif

namespace testrun::platform {

namespace {

#ifdef _WIN32

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD and is counted in `unpaired`.
std::string to_utf8(const wchar_t* text, std::size_t length, std::size_t& unpaired) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < length) {
      const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (next >= 0xdc00 && next <= 0xdfff) {
        append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xd800 && unit <= 0xdfff) {
      append_utf8(out, 0xfffd);
      ++unpaired;
      continue;
    }
    append_utf8(out, unit);
  }
  return out;
}

std::wstring to_utf16(std::string_view text) {
  std::wstring out;
  for (char c : text) {
    // Setting names are ASCII.
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return out;
}

#endif

#ifdef __GLIBC__
// glibc calls the functions of .init_array with main's arguments, before main, so the runner
// knows them without opening /proc/self/cmdline: opening a /proc file costs some systems the
// better part of a millisecond, a large share of a small test program's run.
int saved_argument_count = -1;
char** saved_arguments = nullptr;

void save_process_arguments(int count, char** arguments, char** /*environment*/) {
  saved_argument_count = count;
  saved_arguments = arguments;
}

[[gnu::used, gnu::section(".init_array")]] void (*save_process_arguments_at_start)(
    int, char**, char**) = save_process_arguments;
#endif

// Noted before the program's own static initialisers (which register its cases) run: the
// earliest moment of the process the runner can read cheaply, one clock read per process.
std::chrono::steady_clock::time_point process_began;

[[gnu::constructor(101)]] void note_process_start() {
  process_began = std::chrono::steady_clock::now();
}

#ifndef _WIN32
// Counted in the copy, by the handler that fork runs there before it returns.
std::atomic<std::uint64_t> forks_counted{0};

void count_fork_in_the_copy() {
  forks_counted.fetch_add(1, std::memory_order_relaxed);
}
#endif

}  // namespace

#ifdef _WIN32

std::vector<std::string> process_arguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) {
    throw InternalFailure{
        "cannot read the process arguments: CommandLineToArgvW failed (os error " +
        std::to_string(GetLastError()) + ")"};
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    std::size_t unpaired = 0;
    arguments.push_back(to_utf8(words[i], wcslen(words[i]), unpaired));
  }
  LocalFree(words);
  return arguments;
}

std::vector<std::string> main_arguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments = process_arguments();
  if (argc >= 0 && static_cast<std::size_t>(argc) == arguments.size()) {
    return arguments;
  }
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = to_utf16(name);
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring value(needed, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (written >= needed) {
    return std::nullopt;  // changed between the two calls
  }
  std::size_t unpaired = 0;
  std::string text = to_utf8(value.data(), written, unpaired);
  if (unpaired > 0) {
    return std::nullopt;
  }
  return text;
}

std::uint64_t fork_generation() noexcept {
  return 0;
}

std::size_t available_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

#else

std::vector<std::string> process_arguments() {
#ifdef __GLIBC__
  if (saved_arguments != nullptr && saved_argument_count >= 0) {
    return std::vector<std::string>(saved_arguments, saved_arguments + saved_argument_count);
  }
#endif
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (!file) {
    throw InternalFailure{"cannot read the process arguments from /proc/self/cmdline"};
  }
  const std::string contents{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  if (file.bad()) {
    throw InternalFailure{"cannot read the process arguments from /proc/self/cmdline"};
  }
  // Every argument ends with a zero byte, an empty one included.
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\0', start);
    if (end == std::string::npos) {
      end = contents.size();
    }
    arguments.push_back(contents.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> main_arguments(int argc, const char* const* argv) {
  if (argc < 0) {
    return {};
  }
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) {
    return std::nullopt;
  }
  return std::string(value);
}

std::uint64_t fork_generation() noexcept {
  // Registered once, on the first call; a failed registration leaves copies uncounted.
  [[maybe_unused]] static const bool counting =
      pthread_atfork(nullptr, nullptr, count_fork_in_the_copy) == 0;
  return forks_counted.load(std::memory_order_relaxed);
}

std::size_t available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) {
      return static_cast<std::size_t>(count);
    }
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

#endif

std::chrono::steady_clock::time_point process_start_time() {
  return process_began;
}

}  // namespace testrun::platform
