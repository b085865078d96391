// The steps of a fixture case in order: set-up, body, tear-down, with tear-down after a failed
// body too. Tear-down is a destructor, which must not throw: while it runs, a failed assertion
// is reported like an expectation, and a throw out of a destructor declared noexcept(false) is
// a failure of the case; the body's failure, if any, stays what ended the case.
#include <string>
#include <utility>

#include "check/failure_sink.hpp"
#include "check/thrown_value.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/testrun.hpp"

namespace testrun::detail {

namespace {

class TearingDown {
 public:
  explicit TearingDown(FailureSink& sink) noexcept : sink_(sink), before_(sink.tearing_down) {
    sink_.tearing_down = true;
  }
  TearingDown(const TearingDown&) = delete;
  TearingDown& operator=(const TearingDown&) = delete;
  ~TearingDown() { sink_.tearing_down = before_; }

 private:
  FailureSink& sink_;
  bool before_;
};

void tear_down(const FixtureSteps& steps, void* fixture) {
  FailureSink* sink = current_failure_sink();
  if (sink == nullptr) {
    // Outside a case nothing could take a failure: it goes on as it is.
    steps.tear_down(fixture);
    return;
  }
  const TearingDown tearing_down(*sink);
  try {
    steps.tear_down(fixture);
  } catch (const CheckFailure& failure) {
    sink->check_failed(failure.message, failure.position);
  } catch (...) {
    sink->tear_down_threw("the fixture's tear-down threw " + describe_current_exception());
  }
}

}  // namespace

void run_fixture_steps(const FixtureSteps& steps) {
  void* fixture = steps.set_up();
  try {
    steps.body(fixture);
  } catch (...) {
    if (FailureSink* sink = current_failure_sink()) {
      sink->body_threw();
    }
    tear_down(steps, fixture);
    throw;
  }
  tear_down(steps, fixture);
}

}  // namespace testrun::detail
