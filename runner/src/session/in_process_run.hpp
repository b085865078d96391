// A session's run, in the program's own process: the capture of the standard descriptors, the
// worker threads, the reporters and the crash guard around the run loop.
#pragma once

#include <functional>

#include "capture/descriptor_capture.hpp"
#include "cli/options.hpp"
#include "run/selection.hpp"

namespace testrun {

// Puts the standard descriptors back when the run ends, however it ends.
class CaptureStop {
 public:
  explicit CaptureStop(DescriptorCapture* capture) : capture_(capture) {}
  CaptureStop(const CaptureStop&) = delete;
  CaptureStop& operator=(const CaptureStop&) = delete;
  ~CaptureStop() {
    if (capture_ != nullptr) {
      capture_->stop();
    }
  }

 private:
  DescriptorCapture* capture_;
};

// How a run ended, for the exit status.
enum class RunEnd {
  passed,
  failed,
  // Passed with no case passed or measured, and at least one ignored or skipped at run time;
  // told apart from passed only when asked for.
  only_skipped,
};

// Runs the selected cases and returns how the run ended. Throws IoError when a report or the
// log file cannot be written, InternalFailure when the runner itself fails. A case that crashes
// or ends the process ends it with FAILURE_EXIT_STATUS once the reports are complete.
// reached_its_end is told when a run that a case cut short went on elsewhere to its end, just
// before the process ends.
RunEnd run_in_process(const RunOptions& options, CaseList registry, bool tell_only_skipped,
                      std::function<void()> reached_its_end = nullptr);

}  // namespace testrun
