// What the scheduler asks of the guard that watches its run for crashes, exits, interrupts and
// cases past their time limit. The guard sits above the run (recovery/crash_guard.hpp); a run
// inside a test has none.
#pragma once

#include <cstddef>
#include <string_view>

namespace testrun {

class EndingWatch {
 public:
  virtual ~EndingWatch() = default;

  // Whether the guard watches this run (it is inert inside a run another guard watches): only
  // then does the run keep time limits.
  virtual bool armed() const = 0;
  // The report lock, for the runner's thread: held while it reports, let go while it waits.
  virtual void hold_reports() = 0;
  virtual void release_reports() = 0;
  // A crash or an interrupt that another thread's handler recorded, which the runner's thread
  // completes: it lets go of the report lock and calls complete_recorded_ending.
  virtual bool ending_recorded() const = 0;
  [[noreturn]] virtual void complete_recorded_ending() noexcept = 0;
  // A case ran past its time limit (limit: "2s", say): the reports are completed with it as the
  // culprit and the process ends. Called without holding the report lock.
  [[noreturn]] virtual void complete_timeout(std::size_t case_index,
                                             std::string_view limit) noexcept = 0;
  // Every report of the run is written and flushed. Called without holding the report lock.
  virtual void reports_written() noexcept = 0;
};

}  // namespace testrun
