/*
 * Picks the folder for temporary files. A non-empty environment setting wins and is returned as
 * given, neither created nor removed here; otherwise the first request makes a folder and later
 * requests get the same path until it is removed. One mutex-guarded holder serves both making and
 * removal, which happens by explicit call or in the holder's destructor.
 */
#include "testrun/temp_dir.hpp"

#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "platform/fatal_events.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "run/temp_dir.hpp"

namespace testrun {

namespace {

constexpr std::string_view TEMP_DIR_SETTING = "TEST_TMPDIR";
constexpr int NAME_ATTEMPTS = 100;

std::filesystem::path path_from_utf8(const std::string& text) {
  // Going through char8_t makes the path read the bytes as UTF-8, not in the platform's narrow
  // encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A folder of a name no one else has chosen: create_directory reports an existing one, and a
// name is only taken when this call made the folder.
std::filesystem::path make_fresh_folder() {
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::random_device random;
  const std::string prefix = "testrun-" + std::to_string(platform::process_id()) + "-";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path candidate = parent / (prefix + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      return candidate;
    }
    // A folder that already exists gives false without an error, so another number is drawn; a
    // real error ends the loop at once. Attempts count from 0, so the hundredth collision, at
    // attempt 99, throws file_exists.
    if (error || attempt + 1 == NAME_ATTEMPTS) {
      throw std::filesystem::filesystem_error(
          "cannot make a temporary folder", candidate,
          error ? error : std::make_error_code(std::errc::file_exists));
    }
  }
}

class FreshFolder {
 public:
  FreshFolder() = default;
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;
  ~FreshFolder() { remove(); }

  std::filesystem::path path() {
    const std::lock_guard lock(mutex_);
    if (!path_.has_value()) {
      path_ = make_fresh_folder();
    }
    return *path_;
  }

  void remove() noexcept {
    // Only tries the lock, since waiting for a thread that no longer runs would hang the ending
    // process.
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !path_.has_value()) {
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(*path_, ignored);
    // Emptied so that the destructor, after an explicit removal, finds nothing to do.
    path_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};

FreshFolder& fresh_folder() {
  static FreshFolder folder;
  return folder;
}

}  // namespace

std::filesystem::path temp_dir() {
  const std::optional<std::string> setting = platform::environment_variable(TEMP_DIR_SETTING);
  if (setting.has_value() && !setting->empty()) {
    return path_from_utf8(*setting);
  }
  return fresh_folder().path();
}

void remove_fresh_temp_dir() noexcept {
  fresh_folder().remove();
}

}  // namespace testrun
