#include "session/fleet_files.hpp"

#include "platform/files.hpp"

namespace testrun {

FleetFiles::FleetFiles(const FleetSettings& settings) {
  if (settings.shard_status_file.has_value()) {
    platform::touch_file(*settings.shard_status_file);
  }
  if (settings.premature_exit_file.has_value()) {
    // Removed after the cases ran, which may have changed the working folder.
    premature_exit_file_ = platform::absolute_path(*settings.premature_exit_file);
    platform::touch_file(*premature_exit_file_);
  }
}

void FleetFiles::run_reached_its_end() noexcept {
  if (premature_exit_file_.has_value()) {
    platform::remove_file(*premature_exit_file_);
    premature_exit_file_.reset();
  }
}

FleetFiles::~FleetFiles() {
  if (premature_exit_file_.has_value()) {
    platform::remove_file(*premature_exit_file_);
  }
}

}  // namespace testrun
