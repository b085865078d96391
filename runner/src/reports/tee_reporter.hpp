// One report stream made of two: every event goes to the first reporter, then to the second,
// so a run can show the console report and write a report file at once.
#pragma once

#include <memory>

#include "reports/reporter.hpp"

namespace testrun {

// An IoError of the first reaches the caller before the second sees the event.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second);

}  // namespace testrun
