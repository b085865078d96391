// What a handler may still do on POSIX (write, pause, end the process), the exit watch, and the
// ending the replaced _exit and _Exit lead through it.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/fatal_event_delivery.hpp"
#include "platform/fatal_events.hpp"
#include "platform/guarded_descriptors.hpp"
#include "platform/replaced_call_rules.hpp"

namespace testrun::platform {

namespace {

[[maybe_unused]] void on_process_exit(int status, void* /*argument*/) {
  deliver_exit(FatalEvent{.kind = FatalKind::exit, .status_known = true, .status = status});
}

// Set while the calling thread's exit is with the watch: one that ends there comes back here
// to end for good.
thread_local bool exit_delivered = false;

}  // namespace

void watch_process_exits(FatalHandler handler) {
  static std::atomic<bool> registered{false};
  set_exit_handler(handler);
  if (registered.exchange(true)) {
    return;
  }
#ifdef __GLIBC__
  // Unlike atexit, on_exit tells the handler the status given to exit().
  on_exit(on_process_exit, nullptr);
#else
  std::atexit(on_exit_without_status);
#endif
  std::at_quick_exit(on_quick_exit);
}

// A thread here ends only by returning or by a signal of the whole process.
void watch_thread(void* /*context*/) {}

void unwatch_thread() {}

void end_through_exit_watch(int status) noexcept {
  if (!exit_delivered) {
    exit_delivered = true;
    deliver_exit(FatalEvent{.kind = FatalKind::exit, .status_known = true, .status = status});
  }
  for (;;) {
    syscall(SYS_exit_group, status);
  }
}

NativeFile duplicate_for_last_lines(NativeFile file) noexcept {
  static int kept = -1;
  const int copy = fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    return file;
  }
  guard_descriptor(copy);
  if (kept >= 0) {
    unguard_descriptor(kept);
    ::close(kept);
  }
  kept = copy;
  return kept;
}

void write_in_handler(NativeFile file, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(static_cast<int>(file), text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void pause_in_handler(unsigned milliseconds) noexcept {
  timespec pause{.tv_sec = static_cast<time_t>(milliseconds / 1000),
                 .tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void end_process_now(int status) noexcept {
#ifdef SYS_exit_group
  // Straight to the system, past the runner's own _exit.
  syscall(SYS_exit_group, status);
#endif
  std::_Exit(status);
}

void treat_abort_as_crash() noexcept {}

std::uint64_t process_id() noexcept {
  return static_cast<std::uint64_t>(getpid());
}

void flush_c_output(bool may_wait) noexcept {
  for (std::FILE* stream : {stdout, stderr}) {
    if (may_wait) {
      std::fflush(stream);
    } else if (ftrylockfile(stream) == 0) {
      std::fflush(stream);  // the lock is the calling thread's now, and it nests
      funlockfile(stream);
    }
  }
}

}  // namespace testrun::platform
