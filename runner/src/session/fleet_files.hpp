// The marker files through which an engine that runs the program learns how it went: the
// shard status file (sharding is honoured) and the premature-exit file (the program ended in
// the middle of its work).
#pragma once

#include <optional>
#include <string>

#include "cli/options.hpp"
#include "platform/files.hpp"

namespace testrun {

// Lives while the program lists or runs. Whenever the runner itself ends the program, with
// any status, it is destroyed first, or the run says it reached its end
// (run_reached_its_end) after a case ended the process and the rest went on elsewhere; a run
// that ends early (a kill, an interrupt, a crash with TESTRUN_ISOLATION=none) leaves the
// premature-exit file behind.
class FleetFiles {
 public:
  // Touches the shard status file, when the settings name one, and creates the premature-exit
  // file. Throws IoError when either cannot be written (a missing folder, for one), or when the
  // premature-exit path names a device, a FIFO or a folder, which its removal must not touch.
  explicit FleetFiles(const FleetMarkerFiles& files);
  FleetFiles(const FleetFiles&) = delete;
  FleetFiles& operator=(const FleetFiles&) = delete;
  // Removes the premature-exit file, when the path still names the file it created.
  ~FleetFiles();
  void run_reached_its_end() noexcept;

 private:
  struct PrematureExitFile {
    std::string path;
    platform::FileIdentity identity;
  };
  std::optional<PrematureExitFile> premature_exit_file_;
};

}  // namespace testrun
