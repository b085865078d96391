// The marker files through which an engine learns how the program went: the shard status file
// is renewed, and the premature-exit file exists only while the program works.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/io_error.hpp"
#include "row_check.hpp"
#include "scratch_folder.hpp"
#include "session/fleet_files.hpp"
#include "testrun/testrun.hpp"

namespace {

namespace fs = std::filesystem;
using testrun::FleetMarkerFiles;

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
    const testrun::FleetFiles files(FleetMarkerFiles{.shard_status_file = status.string(),
                                                     .premature_exit_file = premature.string()});
    TESTRUN_ASSERT(fs::exists(premature));
    TESTRUN_ASSERT(fs::last_write_time(status) > long_ago);
  }
  TESTRUN_ASSERT(!fs::exists(premature));
  TESTRUN_ASSERT_EQ(file_text(status), "x");
}

// The premature-exit file is the runner's own marker: a path that names something else is
// refused before anything runs, and only the file the runner made is removed at the end. (As
// root, removing whatever the path named took the machine's /dev/null.)
TESTRUN_CASE(the_premature_exit_file_is_only_ever_the_runners_own) {
  const fs::path folder = scratch_folder("premature_exit_kinds");
  struct Row {
    std::string label;
    fs::path path;
    bool refused;
  };
  std::vector<Row> rows{
      {"nothing there yet", folder / "new", false},
      {"a folder", folder, true},
  };
#ifndef _WIN32
  const fs::path fifo = folder / "fifo";
  TESTRUN_ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // (No reader: an open that waited for one would never return.)
  rows.push_back({"a FIFO nobody reads", fifo, true});
  rows.push_back({"a device", "/dev/null", true});
#endif
  for (const Row& row : rows) {
    bool refused = false;
    try {
      const testrun::FleetFiles files(FleetMarkerFiles{.premature_exit_file = row.path.string()});
    } catch (const testrun::IoError&) {
      refused = true;
    }
    check_row(row.label + ": refused", refused, row.refused);
    check_row(row.label + ": still there unless the runner made it", fs::exists(row.path),
              row.refused);
  }
#ifndef _WIN32
  TESTRUN_ASSERT(fs::is_character_file("/dev/null"));
#endif
}

// A case may remove the marker and put a folder of its own under its name: that stays.
TESTRUN_CASE(a_premature_exit_path_taken_by_a_folder_meanwhile_is_left_alone) {
  const fs::path folder = scratch_folder("premature_exit_replaced");
  const fs::path premature = folder / "premature";
  {
    const testrun::FleetFiles files(FleetMarkerFiles{.premature_exit_file = premature.string()});
    fs::remove(premature);
    fs::create_directory(premature);
    std::ofstream(premature / "kept").put('y');
  }
  TESTRUN_ASSERT_EQ(file_text(premature / "kept"), "y");
}

#ifndef _WIN32
// A shard status FIFO with no reader is refused at once rather than waited on for ever.
TESTRUN_CASE(a_shard_status_fifo_nobody_reads_is_refused) {
  const fs::path fifo = scratch_folder("status_fifo") / "fifo";
  TESTRUN_ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TESTRUN_ASSERT_THROWS(testrun::FleetFiles(FleetMarkerFiles{.shard_status_file = fifo.string()}),
                        testrun::IoError);
}
#endif
