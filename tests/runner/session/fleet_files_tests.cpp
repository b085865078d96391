// The marker files through which an engine learns how the program went: the shard status file
// is renewed, and the premature-exit file exists only while the program works.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "scratch_folder.hpp"
#include "session/fleet_files.hpp"
#include "testrun/testrun.hpp"

namespace {

namespace fs = std::filesystem;
using testrun::FleetSettings;

}  // namespace

TESTRUN_CASE(marker_files_exist_while_the_program_works) {
  const fs::path folder = scratch_folder("marker_files");
  const fs::path status = folder / "status";
  const fs::path premature = folder / "premature";
  // An engine may leave the status file of an earlier run; touching it renews it.
  std::ofstream(status).put('x');
  const auto long_ago = fs::last_write_time(status) - std::chrono::hours(24 * 365);
  fs::last_write_time(status, long_ago);
  {
    const testrun::FleetFiles files(FleetSettings{.shard_status_file = status.string(),
                                                  .premature_exit_file = premature.string()});
    TESTRUN_ASSERT(fs::exists(premature));
    TESTRUN_ASSERT(fs::last_write_time(status) > long_ago);
  }
  TESTRUN_ASSERT(!fs::exists(premature));
  TESTRUN_ASSERT_EQ(file_text(status), "x");
}
