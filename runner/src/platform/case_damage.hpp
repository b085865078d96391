// What a case did to the process that would have cost the cases after it, had the runner not
// stopped it: a descriptor of the runner's that it closed or replaced (kept open), the action of
// a signal the runner watches that it left changed (put back). The platform notes each as it
// happens (case_notes.hpp); the case runner turns the notes into a failure of that case.
#pragma once

#include <string>

#include "platform/case_notes.hpp"
#include "platform/guarded_descriptors.hpp"

namespace testrun::platform {

// What was noted, as the message of the case's failure (empty when the case put everything
// back itself, as a case that installs a handler for a while and restores the old one does);
// clears the notes and puts the runner's signal actions back.
std::string take_case_damage();

}  // namespace testrun::platform
