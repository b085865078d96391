// A finished report takes the place of the file named for it in one step: whatever was there
// before (nothing, a file, a file a reader still holds open), the new file is there after, under
// the name asked for, and nothing is left under the temporary name. A relative path names the
// file it named when the run began.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "row_check.hpp"
#include "scratch_folder.hpp"
#include "testrun/testrun.hpp"

namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

}  // namespace

TESTRUN_CASE(a_finished_report_replaces_what_was_there) {
  struct Row {
    std::string label;
    bool old_file = false;
    bool old_file_held_open = false;
  };
  std::vector<Row> rows{
      {"nothing there", false, false},
      {"a file there", true, false},
  };
#ifndef _WIN32
  // (Windows refuses to replace a file open without leave to delete it.)
  rows.push_back({"a file a reader holds open", true, true});
#endif
  const std::filesystem::path folder = scratch_folder("a_finished_report_replaces");
  for (const Row& row : rows) {
    const std::filesystem::path target = folder / (row.label + ".json");
    const std::filesystem::path temporary = folder / (row.label + ".json.tmp");
    if (row.old_file) {
      write_file(target, "old report");
    }
    std::ifstream reader;
    if (row.old_file_held_open) {
      reader.open(target, std::ios::binary);
    }
    write_file(temporary, "new report");
    testrun::platform::replace_file(temporary.string(), target.string());
    check_row(row.label + ": the new report in place", file_text(target),
              std::string("new report"));
    check_row(row.label + ": no temporary file left", std::filesystem::exists(temporary), false);
    if (row.old_file_held_open) {
      // The reader that opened the old file reads the whole old file, never a mix.
      std::string held;
      std::getline(reader, held);
      check_row(row.label + ": the reader's file", held, std::string("old report"));
    }
  }
  std::filesystem::remove_all(folder);
}

// A report is put in place after the cases ran, which may change the working folder: its path
// is made absolute with the working folder of the moment it is named.
TESTRUN_CASE(a_relative_path_is_made_absolute_with_the_working_folder) {
  const std::filesystem::path folder = std::filesystem::canonical(scratch_folder("absolute_path"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::string absolute = (folder / "elsewhere.xml").string();
  const struct {
    std::string label;
    std::string path;
    std::filesystem::path expected;
  } rows[] = {
      {"a name", "report.xml", folder / "report.xml"},
      {"a path below", "sub/report.xml", folder / "sub" / "report.xml"},
      {"an absolute path", absolute, absolute},
#ifdef _WIN32
      {"a device", "NUL", "NUL"},
#endif
  };
  std::vector<std::string> made;
  for (const auto& row : rows) {
    made.push_back(testrun::platform::absolute_path(row.path));
  }
  std::filesystem::current_path(before);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    check_row(rows[i].label, std::filesystem::path(made[i]).lexically_normal(),
              rows[i].expected.lexically_normal());
  }
  std::filesystem::remove_all(folder);
}
