// Descriptors the runner owns (its copies of the standard streams, the capture pipe, report
// files), and the rules by which the replaced close, close_range, closefrom, dup2 and dup3
// (replaced_calls/) keep a case from closing or replacing one: the call is refused or skipped
// for a guarded descriptor, noted for the case (case_notes.hpp), and passed to the system for
// every other. Unguarded before the runner closes one itself. Where those calls are not the
// runner's (Windows, a program's own definitions, a sanitizer's runtime), guarding records the
// descriptor and nothing consults it.
#pragma once

namespace testrun::platform {

void guard_descriptor(int descriptor) noexcept;
void unguard_descriptor(int descriptor) noexcept;
bool is_guarded(int descriptor) noexcept;

// POSIX: the calls as a case's call of the same name reaches them. A guarded descriptor is kept
// open (close and the ranges) or refused with EBUSY, as the system refuses a descriptor that is
// busy (dup2, dup3); a close or replacement of descriptor 1 or 2 is noted for the capture.
int close_unless_guarded(int descriptor) noexcept;
int close_range_around_guarded(unsigned first, unsigned last, int flags) noexcept;
void close_from_around_guarded(int lowest) noexcept;
int duplicate_unless_guarded(int from, int to) noexcept;
int duplicate_unless_guarded(int from, int to, int flags) noexcept;

}  // namespace testrun::platform
