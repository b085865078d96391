// The platform's side of crashes and early exits: the handlers for crash signals (POSIX) and
// unhandled exceptions (Windows), the watch on exit and quick_exit, and the few things such a
// handler may still do. Which run is in progress and how it is reported is the run's business
// (run/crash_guard.*); this layer only turns the platform's events into one plain record.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fatal_event.hpp"
#include "platform/native_file.hpp"

namespace testrun::platform {

// Routes the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (POSIX), or unhandled
// exceptions and SIGABRT (Windows), to handler for the rest of the process; a later call
// replaces the handler. They stay to the process's last instruction, so that a crash while it
// ends (a thread left running, a static destructor) still reaches the handler. The handlers
// run on the thread's alternate stack where it has one (prepare_thread_for_crashes). Where a
// sanitizer's runtime is in the process, the report it writes of an error before it ends the
// process reaches handler too, as a sanitizer_report event on the thread of the error.
void install_crash_handlers(FatalHandler handler);

// The first watched signal (a crash signal, or an interrupt the runner handles) whose action is
// no longer the runner's, by name ("SIGSEGV"), or empty; the runner's actions are put back.
// POSIX; elsewhere always empty.
std::string_view put_back_signal_actions() noexcept;

// Routes the interrupts to handler until remove_interrupt_handlers: SIGINT, SIGTERM and SIGHUP
// (POSIX), or Ctrl-C, Ctrl-Break and the console closing (Windows). A signal the process
// ignored when they were installed (as a job a shell starts in the background ignores SIGINT)
// stays ignored. On POSIX the handler runs inside the signal handler, on any thread, and must
// only record the interrupt; on Windows it runs on a thread of its own, which waits for the
// process to end once the handler returns (the system ends a closing console's process when
// that thread returns).
void install_interrupt_handlers(FatalHandler handler);
void remove_interrupt_handlers();

// "SIGTERM", "Ctrl-C" and the like, for an interrupt's code.
std::string_view interrupt_name(std::uint32_t code) noexcept;

// Ends the process as the interrupt would have ended it without a handler: by the signal's
// default action (POSIX), or with the status of a process ended by Ctrl-C (Windows). Safe in a
// handler.
[[noreturn]] void end_as_interrupted(std::uint32_t code) noexcept;

// Calls handler on the exiting thread when the process calls exit() or quick_exit(), from
// then on for the rest of the process; a later call replaces the handler. The status is told
// where the platform tells it (exit() on glibc).
void watch_process_exits(FatalHandler handler);

// Windows: calls the crash handler, with a thread_ended event that carries context, when the
// calling thread ends other than after unwatch_thread, as a thread the system aborts does (Wine
// aborts a thread whose stack overflows, for want of room to handle the overflow). Elsewhere
// nothing: a thread there ends only by returning or by a signal of the whole process.
void watch_thread(void* context);
void unwatch_thread();

// Gives the calling thread room to handle a crash of its own stack: an alternate signal stack
// (kept until the thread ends; one already in place, as sanitizers install, is kept) or, on
// Windows, a stack guarantee for the exception filter.
void prepare_thread_for_crashes();

// Notes where the calling thread's stack ends, so that a fault there is named a stack overflow
// (POSIX; Windows tells it by the exception). Only for threads that run cases: for the main
// thread it reads the process's memory map, which costs a small test program a good share of
// its run.
void remember_case_thread_stack();

// A name for the crash, such as "segmentation fault (SIGSEGV)" or "access violation
// (exception 0xC0000005)", formatted into buffer without allocating: safe in a handler.
std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept;

// A private duplicate of file that stays open for the rest of the process, for the error line
// of a crash while the process ends, when the file itself may be closed: not inherited by
// child processes, and kept open whatever a case closes (where the runner guards its
// descriptors). Takes the place of the duplicate the call before made; gives file itself when
// the system refuses one.
NativeFile duplicate_for_last_lines(NativeFile file) noexcept;

// Safe in a handler: writes text to the file as far as it can; waits the given milliseconds;
// ends the process at once with the status, without running exit handlers.
void write_in_handler(NativeFile file, std::string_view text) noexcept;
void pause_in_handler(unsigned milliseconds) noexcept;
[[noreturn]] void end_process_now(int status) noexcept;

// In a process that runs one statement for a death check: abort() ends it as a crash, as on
// POSIX (the Windows C runtime otherwise ends it with status 3).
void treat_abort_as_crash() noexcept;

// The calling process's id; safe in a handler.
std::uint64_t process_id() noexcept;

// Pushes what C's stdout and stderr still buffer into their descriptors. Without may_wait, a
// stream another thread holds locked (a thread stopped by a crash may hold it for ever) is
// left as it is.
void flush_c_output(bool may_wait) noexcept;

}  // namespace testrun::platform
