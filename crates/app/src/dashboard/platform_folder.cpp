/*
 * Answers the avatar lookup's questions about the platform: where per-user data lives, whether a
 * path exists, which file names are usable and how text becomes a path and back. The device-name
 * and XDG rules are plain functions compiled on every platform, and the branches below decide
 * which of them take effect. On Windows text crosses between UTF-8 and UTF-16; elsewhere bytes
 * pass into a path unchanged and are only made valid UTF-8 on the way out.
 */
#include "dashboard/platform_folder.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "dashboard/unicode.hpp"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shlobj.h relies on its declarations.
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace dashboard::platform {
namespace {

constexpr char to_ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The second argument must already be in upper case, since only the first is converted; a
// lower-case letter in it would never match.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper_case) {
  if (text.size() != upper_case.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_ascii_upper(text[i]) != upper_case[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_windows_device_name(std::string_view file_name) {
  // Without a dot, find returns npos and substr keeps the whole name. Cutting at the first dot
  // makes "com1.tar.png" test as "com1".
  std::string_view base = file_name.substr(0, file_name.find('.'));
  // Windows drops trailing spaces before it compares, so "CON .png" is the console too.
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  constexpr std::array<std::string_view, 4> plain_devices{"CON", "PRN", "AUX", "NUL"};
  for (const std::string_view device : plain_devices) {
    if (equals_ignoring_ascii_case(base, device)) {
      return true;
    }
  }
  // The length test comes first so that the port number is never empty: plain "COM" or "LPT" is an
  // ordinary name.
  if (base.size() < 4 || !(equals_ignoring_ascii_case(base.substr(0, 3), "COM") ||
                           equals_ignoring_ascii_case(base.substr(0, 3), "LPT"))) {
    return false;
  }
  // The port number is a digit 1 to 9, or one of the superscript digits 1 to 3 (U+00B9,
  // U+00B2, U+00B3), which Windows also takes for port numbers.
  const std::string_view number = base.substr(3);
  // Each superscript digit takes two bytes in UTF-8, so the whole remainder is compared, not one
  // character.
  constexpr std::array<std::string_view, 3> superscript_digits{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
         std::find(superscript_digits.begin(), superscript_digits.end(), number) !=
             superscript_digits.end();
}

std::optional<std::filesystem::path> xdg_data_folder(const char* xdg_data_home, const char* home) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    return std::filesystem::path(xdg_data_home);
  }
  // An empty HOME counts as unset, since joining to it would give a path relative to the working
  // directory.
  if (home == nullptr || home[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(home) / ".local" / "share";
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports failures such as a denied directory through it instead
  // of throwing.
  const bool exists = std::filesystem::exists(path, error);
  return exists && !error;
}

#ifdef _WIN32

std::optional<std::filesystem::path> roaming_app_data_folder() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && folder != nullptr) {
    path = std::filesystem::path(std::wstring(folder));
  }
  // The buffer is the caller's to release whether or not the call succeeded.
  CoTaskMemFree(folder);
  return path;
}

bool names_device(std::string_view file_name) {
  return is_windows_device_name(file_name);
}

std::optional<std::filesystem::path> file_name_path(std::string_view file_name) {
  std::wstring wide;
  wide.reserve(file_name.size());
  for (std::size_t offset = 0; offset < file_name.size();) {
    const unicode::DecodedCharacter next = unicode::decode_at(file_name, offset);
    if (!next.valid) {
      return std::nullopt;
    }
    if (next.code_point < 0x10000) {
      wide.push_back(static_cast<wchar_t>(next.code_point));
    } else {
      // Code points past U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, whose upper ten bits
      // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
      const char32_t above = next.code_point - 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (above >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (above & 0x3FF)));
    }
    offset += next.length;
  }
  return std::filesystem::path(std::move(wide));
}

std::string path_to_text(const std::filesystem::path& path) {
  return unicode::utf16_to_utf8(std::wstring_view(path.native()));
}

#else

std::optional<std::filesystem::path> roaming_app_data_folder() {
#ifdef __APPLE__
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(home) / "Library" / "Application Support";
#else
  return xdg_data_folder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
#endif
}

bool names_device(std::string_view) {
  return false;
}

std::optional<std::filesystem::path> file_name_path(std::string_view file_name) {
  return std::filesystem::path(file_name);
}

std::string path_to_text(const std::filesystem::path& path) {
  return unicode::to_valid_utf8(path.native());
}

#endif

}  // namespace dashboard::platform
