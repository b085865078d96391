// A report written to a file of its own when the run ends (the JUnit document, the timeline).
// The path's links are followed first. A regular file (or none yet) is written under a
// temporary name beside it and renamed into place once complete, so the file holds either
// nothing or a whole report; anything else (a device, a FIFO) is written directly.
#pragma once

#include <memory>
#include <string>

#include "output/output_stream.hpp"
#include "platform/files.hpp"

namespace testrun {

class ReportFile {
 public:
  // Creates the temporary file (or opens the target written directly) at once; throws IoError
  // when it cannot.
  explicit ReportFile(const std::string& path);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // A report never completed leaves no temporary file behind.
  ~ReportFile();

  // Where the report is written until complete().
  OutputStream& out() { return *file_; }
  // Closes the file and puts it in place; throws IoError when that fails. Nothing may be
  // written after.
  void complete();

 private:
  platform::OutputTarget target_;
  std::string temporary_path_;  // only for a target replaced in one step
  std::unique_ptr<OutputStream> file_;
  bool completed_ = false;
};

}  // namespace testrun
