// Where the checks of a thread send the failures that let the case go on: the failed
// expectations of the case the thread runs, and the failed assertions of a fixture's tear-down,
// which must not throw out of a destructor. The runner gives each case it runs a sink.
#pragma once

#include <string>

#include "testrun/check.hpp"

namespace testrun {

class FailureSink {
 public:
  // A check failed and the case goes on; the message holds the context in scope.
  virtual void check_failed(std::string message, const SourcePosition& position) = 0;
  // The fixture's tear-down threw; the message names what it threw.
  virtual void tear_down_threw(std::string message) = 0;
  // Called in the handler of what ended a fixture case's body, before its tear-down runs, so
  // that the body's failure is reported before what tear-down prints and reports.
  virtual void body_threw() = 0;

  // Set while a fixture is torn down: a failed assertion is then reported like an expectation.
  bool tearing_down = false;

 protected:
  FailureSink() = default;
  FailureSink(const FailureSink&) = default;
  FailureSink& operator=(const FailureSink&) = default;
  ~FailureSink() = default;
};

// The calling thread's sink, or null when the thread runs no case.
FailureSink* current_failure_sink() noexcept;

// Makes the sink the calling thread's for its lifetime; the sink before comes back after it (a
// case that runs a run of its own).
class FailureSinkScope {
 public:
  explicit FailureSinkScope(FailureSink& sink) noexcept;
  FailureSinkScope(const FailureSinkScope&) = delete;
  FailureSinkScope& operator=(const FailureSinkScope&) = delete;
  ~FailureSinkScope();

 private:
  FailureSink* previous_;
};

}  // namespace testrun
