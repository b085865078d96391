// The pure parts of the avatar lookup: which file names it accepts, the Windows device names
// and where the per-user data folder is on XDG systems.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dashboard/platform_folder.hpp"
#include "dashboard/projection.hpp"
#include "projection_checks.hpp"
#include "testrun/testrun.hpp"

using projection_checks::check_row;

namespace {

// The folder as text, or "none".
std::string shown(const std::optional<std::filesystem::path>& folder) {
  // generic_string uses forward slashes on every platform, so the expected texts need no variant
  // for Windows.
  return folder.has_value() ? folder->generic_string() : "none";
}

}  // namespace

// Absent differs from empty: an empty id still forms the file name ".png", while an absent one
// forms no name at all.
TESTRUN_CASE(absent_avatar_id_gives_no_path) {
  TESTRUN_ASSERT(!dashboard::cached_avatar_path(std::nullopt).has_value());
}

// The rule looks at the complete file name, extension included. It refuses slash, backslash, colon
// and NUL wherever they stand, and accepts leading dots, spaces and bytes that are not UTF-8, such
// as FF.
TESTRUN_CASE(avatar_file_names_must_be_single_names) {
  struct Row {
    std::string_view file_name;
    bool fit;
  };
  // The NUL rows give their length (8 and 5) because a string_view built from the bare literal
  // would end at the NUL and test "nul" or an empty name instead.
  constexpr Row rows[] = {
      {"cust-123.png", true},
      {".png", true},
      {"...png", true},
      {" spaced .png", true},
      {"caf\xC3\xA9.png", true},
      {"\xFF.png", true},
      {"a/b.png", false},
      {"/abs.png", false},
      {"../up.png", false},
      {"a\\b.png", false},
      {"c:x.png", false},
      {"stream.png:zone", false},
      {std::string_view("nul\0.png", 8), false},
      {std::string_view("\0.png", 5), false},
  };
  for (const Row& row : rows) {
    check_row(row.file_name, dashboard::is_fit_avatar_file_name(row.file_name), row.fit);
  }
}

// The part compared ends at the first dot, not the last, and loses its trailing spaces: "nul
// .tar.png" is tested as "nul". Leading spaces stay, so " con.png" is no device.
TESTRUN_CASE(windows_device_names_match_the_base_in_any_case) {
  struct Row {
    std::string_view file_name;
    bool device;
  };
  // COM and LPT need exactly one digit from 1 to 9 or one of the superscripts ¹, ² and ³. Hence
  // COM0, COM10, COM⁴ and COM¹¹ are ordinary names.
  constexpr Row rows[] = {
      {"CON", true},       {"con.png", true},      {"Con.PNG", true},        {"PRN.png", true},
      {"aux.png", true},   {"NUL.png", true},      {"nul.tar.png", true},    {"COM1.png", true},
      {"com9.png", true},  {"COM1.tar.png", true}, {"lpt1.png", true},       {"LPT9.png", true},
      {"COM0.png", false}, {"LPT0.png", false},    {"COM10.png", false},     {"COM.png", false},
      {"CONS.png", false}, {"xcon.png", false},    {"con-1.png", false},     {".png", false},
      {"", false},         {"console.png", false}, {"AUXILIARY.png", false}, {"nul_.png", false},
      {"CON .png", true},  {"nul .tar.png", true}, {"lpt³.png", true},       {" con.png", false},
      {"COM¹.png", true},  {"COM² .png", true},    {"COM⁴.png", false},      {"COM¹¹.png", false},
  };
  for (const Row& row : rows) {
    check_row(row.file_name, dashboard::platform::is_windows_device_name(row.file_name),
              row.device);
  }
}

// The two variables come in as arguments, with nullptr for an unset one, so the rows need not
// touch the process environment.
TESTRUN_CASE(xdg_data_folder_prefers_an_absolute_xdg_data_home) {
  struct Row {
    std::string_view label;
    const char* xdg_data_home;
    const char* home;
    std::string_view expected;
  };
  // An XDG_DATA_HOME that is empty or relative counts as unset. "data" with HOME "/home/morgan"
  // therefore gives "/home/morgan/.local/share", and without a usable HOME there is no folder.
  constexpr Row rows[] = {
      {"absolute XDG_DATA_HOME", "/data/morgan", "/home/morgan", "/data/morgan"},
      {"XDG_DATA_HOME without HOME", "/data/morgan", nullptr, "/data/morgan"},
      {"relative XDG_DATA_HOME ignored", "data", "/home/morgan", "/home/morgan/.local/share"},
      {"empty XDG_DATA_HOME ignored", "", "/home/morgan", "/home/morgan/.local/share"},
      {"unset XDG_DATA_HOME", nullptr, "/home/morgan", "/home/morgan/.local/share"},
      {"neither set", nullptr, nullptr, "none"},
      {"empty HOME", nullptr, "", "none"},
      {"relative XDG_DATA_HOME and no HOME", "data", nullptr, "none"},
  };
  for (const Row& row : rows) {
    check_row(row.label, shown(dashboard::platform::xdg_data_folder(row.xdg_data_home, row.home)),
              row.expected);
  }
}
