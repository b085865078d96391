#include "reports/report_file.hpp"

#include <atomic>

#include "platform/fatal_events.hpp"

namespace testrun {

namespace {

// The process number keeps programs that write the same file apart, the count the report files
// of one process (the JUnit file and the timeline may be given one path).
std::string temporary_path_beside(const platform::OutputTarget& target) {
  if (!target.replaced_in_one_step) {
    return {};
  }
  static std::atomic<unsigned> report_files_made{0};
  return target.path + "." + std::to_string(platform::process_id()) + "." +
         std::to_string(report_files_made.fetch_add(1)) + ".tmp";
}

}  // namespace

// A link is followed, so that the report replaces the file the link leads to and the link
// stays: renamed over, the link itself would be replaced. A relative path is made absolute
// first: the report is put in place after the cases ran, and a case may change the working
// folder.
ReportFile::ReportFile(const std::string& path)
    : target_(platform::resolve_output_target(platform::absolute_path(path))),
      temporary_path_(temporary_path_beside(target_)),
      file_(create_output_file(target_.replaced_in_one_step ? temporary_path_ : target_.path)) {}

ReportFile::~ReportFile() {
  if (!completed_ && target_.replaced_in_one_step) {
    file_.reset();
    platform::remove_file(temporary_path_);
  }
}

void ReportFile::complete() {
  // Closed first: an open file cannot be renamed on Windows.
  file_.reset();
  if (target_.replaced_in_one_step) {
    platform::replace_file(temporary_path_, target_.path);
  }
  completed_ = true;
}

}  // namespace testrun
