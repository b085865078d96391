#include "platform/child_environment.hpp"

#include <algorithm>

#include "platform/platform.hpp"

#ifdef _WIN32
#include "platform/windows_api.hpp"

#include <cwchar>
#include <cwctype>

#include "platform/files.hpp"
#else
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;
#endif

namespace testrun::platform {

namespace {

StartingState& noted_state() {
  // Never destroyed: a child may be started while the process's static objects go.
  static StartingState* const state = new StartingState;
  return *state;
}

#ifdef _WIN32

void note_environment(StartingState& state) {
  wchar_t* const strings = GetEnvironmentStringsW();
  if (strings == nullptr) {
    return;
  }
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    state.environment.emplace_back(entry);
  }
  FreeEnvironmentStringsW(strings);
}

void note_folder(StartingState& state) {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return;
  }
  std::wstring folder(needed, L'\0');
  const DWORD written = GetCurrentDirectoryW(needed, folder.data());
  if (written == 0 || written >= needed) {
    return;
  }
  folder.resize(written);
  state.folder = std::move(folder);
}

bool take_from_process(std::string_view name) {
  const std::wstring wide = widen(std::string(name));
  if (GetEnvironmentVariableW(wide.c_str(), nullptr, 0) == 0 &&
      GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    return false;
  }
  SetEnvironmentVariableW(wide.c_str(), nullptr);
  return true;
}

NativeText native_prefix(std::string_view name) {
  return widen(std::string(name) + "=");
}

#else

void note_environment(StartingState& state) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    state.environment.emplace_back(*entry);
  }
}

void note_folder(StartingState& state) {
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) {
      return;
    }
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  state.folder = std::move(folder);
}

bool take_from_process(std::string_view name) {
  const std::string text(name);
  if (std::getenv(text.c_str()) == nullptr) {
    return false;
  }
  unsetenv(text.c_str());
  return true;
}

NativeText native_prefix(std::string_view name) {
  return std::string(name) + "=";
}

#endif

// Before the program's own static initialisers, which may change either, as main may: the
// child runs those again.
[[gnu::constructor(101)]] void note_starting_state() {
  StartingState& state = noted_state();
  note_environment(state);
  note_folder(state);
}

}  // namespace

bool entry_sets(const NativeText& entry, const NativeText& prefix) {
#ifdef _WIN32
  return entry.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), entry.begin(),
                    [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
#else
  return entry.compare(0, prefix.size(), prefix) == 0;
#endif
}

const StartingState& starting_state() {
  return noted_state();
}

std::optional<std::string> take_environment_variable(std::string_view name) {
  std::optional<std::string> value = environment_variable(name);
  if (!take_from_process(name)) {
    return value;
  }
  const NativeText prefix = native_prefix(name);
  std::vector<NativeText>& environment = noted_state().environment;
  std::erase_if(environment,
                [&prefix](const NativeText& entry) { return entry_sets(entry, prefix); });
  return value;
}

}  // namespace testrun::platform
