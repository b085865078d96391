/*
 * Finds the cached picture for an avatar id: the id becomes a file name, the name is checked, and
 * only then is it joined to the per-user folder and tested on disk. Each failed step ends the
 * lookup with nothing, so callers see no difference between a missing id, an unfit name and an
 * absent file.
 */
#include "dashboard/platform_folder.hpp"
#include "dashboard/projection.hpp"

namespace dashboard {

std::optional<std::filesystem::path> avatars_folder() {
  std::optional<std::filesystem::path> folder = platform::roaming_app_data_folder();
  if (!folder.has_value()) {
    return std::nullopt;
  }
  *folder /= APP_FOLDER_NAME;
  *folder /= AVATARS_FOLDER_NAME;
  return folder;
}

bool is_fit_avatar_file_name(std::string_view file_name) {
  // A NUL would cut the name short in the platform's calls, so it would name another file.
  constexpr std::string_view unfit_characters{"/\\:\0", 4};
  return file_name.find_first_of(unfit_characters) == std::string_view::npos &&
         !platform::names_device(file_name);
}

OptionalText cached_avatar_path(const OptionalText& avatar_id) {
  if (!avatar_id.has_value()) {
    return std::nullopt;
  }
  std::string file_name;
  file_name.reserve(avatar_id->size() + AVATAR_FILE_EXTENSION.size());
  file_name.append(*avatar_id).append(AVATAR_FILE_EXTENSION);
  // The check must come before the join, because a separator in the id would otherwise name
  // another folder.
  if (!is_fit_avatar_file_name(file_name)) {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> name = platform::file_name_path(file_name);
  if (!name.has_value()) {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> path = avatars_folder();
  if (!path.has_value()) {
    return std::nullopt;
  }
  *path /= *name;
  if (!platform::path_exists(*path)) {
    return std::nullopt;
  }
  return platform::path_to_text(*path);
}

}  // namespace dashboard
