// What a case did to the process that would have cost the cases after it, had the runner not
// stopped it: a descriptor of the runner's that it closed or replaced (kept open), the action of
// a signal the runner watches that it left changed (put back). The platform notes each on the
// thread where it happened, or, on a thread that runs no case, for the next case to end; the
// case runner turns the notes into a failure of that case.
#pragma once

#include <string>

namespace testrun::platform {

// Descriptors the runner owns (its copies of the standard streams, the capture pipe, report
// files): a case's close, close_range, closefrom, dup2 or dup3 on one leaves it open and is
// noted. Unguarded before the runner closes one itself. POSIX with the GNU C library, outside
// the sanitizers (which intercept these calls themselves); elsewhere these do nothing.
void guard_descriptor(int descriptor) noexcept;
void unguard_descriptor(int descriptor) noexcept;

// Called by the platform layer where it happens.
void note_descriptor_kept(int descriptor) noexcept;
void note_signal_action_changed() noexcept;

// The calling thread runs cases: what happens on it is its case's.
void runs_cases_on_this_thread() noexcept;

// Whether anything was noted for the calling thread's case: a few loads, after every case.
bool case_damage_noted() noexcept;

// What was noted, as the message of the case's failure (empty when the case put everything
// back itself, as a case that installs a handler for a while and restores the old one does);
// clears the notes and puts the runner's signal actions back.
std::string take_case_damage();

}  // namespace testrun::platform
