// The notes the platform makes of what a case did to the process: a descriptor of the runner's
// that it closed or replaced (kept open), the action of a signal the runner watches that it set,
// a close or replacement of standard output or error. Each is noted on the thread where it
// happened, or, on a thread that runs no case, for the next case to end. Written by the
// replaced C library calls (replaced_calls/), read by the case damage and the capture.
#pragma once

namespace testrun::platform {

void note_descriptor_kept(int descriptor) noexcept;
void note_signal_action_changed() noexcept;

// A close or replacement of descriptor 1 or 2 by a replaced call: the next look at the capture
// pipe tells it as taken.
void note_standard_descriptor_changed() noexcept;
// Whether one was noted since the last call; clears the note.
bool take_standard_descriptor_change() noexcept;

// The calling thread runs cases: what happens on it is its case's.
void runs_cases_on_this_thread() noexcept;

// Whether anything was noted for the calling thread's case: a few loads, after every case.
bool case_damage_noted() noexcept;

struct CaseNotes {
  int kept_descriptor = -1;  // the first one kept, or -1
  bool signal_action_set = false;
};

// What was noted for the calling thread's case, and on threads that run no case; clears both.
CaseNotes take_case_notes() noexcept;

}  // namespace testrun::platform
