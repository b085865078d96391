// The avatar lookup's seam to the platform: the per-user data folder, the existence test and
// the platform's file-name rules. The only file with platform branches is platform_folder.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dashboard::platform {

// Returns the current user's roaming application-data folder: FOLDERID_RoamingAppData on
// Windows, ~/Library/Application Support on macOS, the XDG data folder elsewhere. Nothing when
// the platform cannot name it. Asks anew on every call.
std::optional<std::filesystem::path> roaming_app_data_folder();

// True when the path names an existing entry, following links; any error counts as absent.
bool path_exists(const std::filesystem::path& path);

// True when the platform would take the file name for a device rather than a file in the
// folder (on Windows "con.png", "COM1.tar.png"); always false elsewhere.
bool names_device(std::string_view file_name);

// True when the part of the file name before its first dot, without trailing spaces, is CON,
// PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (also with a superscript digit ¹, ² or ³), in any
// case: the names Windows maps to devices whatever the extension.
bool is_windows_device_name(std::string_view file_name);

// Returns $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else nothing
// (no HOME, or an empty one). Either argument may be null for an unset variable.
std::optional<std::filesystem::path> xdg_data_folder(const char* xdg_data_home, const char* home);

// Returns the UTF-8 file name as a path component, or nothing when the platform cannot name
// it: on Windows, where names are UTF-16, a name that is not valid UTF-8. Elsewhere the bytes
// are taken as they are.
std::optional<std::filesystem::path> file_name_path(std::string_view file_name);

// Returns the path as UTF-8 text; what is not valid Unicode in it (an unpaired UTF-16
// surrogate on Windows, an invalid byte elsewhere) becomes U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

}  // namespace dashboard::platform
