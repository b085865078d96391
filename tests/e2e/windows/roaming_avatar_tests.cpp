// The avatar lookup of a Windows build against the user's real roaming folder. The test that
// runs first (see tests/e2e/cases/windows.cmake) creates the avatar files of the rows marked
// as created under that folder from outside the program; the expected paths are built from
// %APPDATA%, which names the same folder without the known-folder call the lookup uses.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "dashboard/platform_folder.hpp"
#include "dashboard/projection.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

std::filesystem::path roaming_folder_from_environment() {
  const wchar_t* app_data = _wgetenv(L"APPDATA");
  TESTRUN_ASSERT(app_data != nullptr);
  return std::filesystem::path(app_data);
}

}  // namespace

TESTRUN_CASE(avatar_lookup_finds_files_of_the_roaming_folder) {
  const std::filesystem::path avatars = roaming_folder_from_environment() / "Querlin" / "avatars";
  struct Row {
    std::string_view label;
    std::string avatar_id;
    bool created;
  };
  const Row rows[] = {
      {"created file", "roaming-avatar", true},
      {"created file with a non-ASCII name", "röaming-é", true},
      {"missing file", "roaming-avatar-missing", false},
  };
  for (const Row& row : rows) {
    dashboard::OptionalText expected;
    if (row.created) {
      const auto name = dashboard::platform::file_name_path(row.avatar_id + ".png");
      TESTRUN_ASSERT(name.has_value());
      expected = dashboard::platform::path_to_text(avatars / *name);
    }
    check_row(row.label, dashboard::cached_avatar_path(row.avatar_id), expected);
  }
}

TESTRUN_CASE(roaming_folder_is_the_users_app_data_folder) {
  const auto folder = dashboard::platform::roaming_app_data_folder();
  TESTRUN_ASSERT(folder.has_value());
  check_row("roaming folder", dashboard::platform::path_to_text(*folder),
            dashboard::platform::path_to_text(roaming_folder_from_environment()));
}
