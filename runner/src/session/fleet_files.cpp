/*
 * Creates the marker files on construction and remembers only the premature-exit file, the one
 * that is removed again.
 */
#include "session/fleet_files.hpp"

#include "platform/files.hpp"

namespace testrun {

FleetFiles::FleetFiles(const FleetMarkerFiles& files) {
  if (files.shard_status_file.has_value()) {
    platform::touch_file(*files.shard_status_file);
  }
  if (files.premature_exit_file.has_value()) {
    // Removed after the cases ran, which may have changed the working folder.
    const std::string path = platform::absolute_path(*files.premature_exit_file);
    // The identity is taken at creation, so the removal can tell this file from another later put
    // at the same path.
    const platform::FileIdentity identity = platform::touch_regular_file(path);
    premature_exit_file_ = PrematureExitFile{.path = path, .identity = identity};
  }
}

void FleetFiles::run_reached_its_end() noexcept {
  if (premature_exit_file_.has_value()) {
    platform::remove_file_of_identity(premature_exit_file_->path, premature_exit_file_->identity);
    // Emptied so that the destructor's own call finds nothing left to remove.
    premature_exit_file_.reset();
  }
}

FleetFiles::~FleetFiles() {
  run_reached_its_end();
}

}  // namespace testrun
