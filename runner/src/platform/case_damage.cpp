#include "platform/case_damage.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "platform/fatal_events.hpp"
#include "platform/own_process_calls.hpp"
#include "platform/standard_streams.hpp"

namespace testrun::platform {

namespace {

thread_local bool case_thread = false;
// The notes of the calling thread's case: the first descriptor kept, and whether a signal
// action was set.
thread_local int kept_here = -1;
thread_local bool signals_here = false;

// Notes made on threads that run no case (threads a case started), for the next case to end.
std::atomic<bool> noted_elsewhere{false};
std::atomic<int> kept_elsewhere{-1};
std::atomic<bool> signals_elsewhere{false};

}  // namespace

void note_descriptor_kept(int descriptor) noexcept {
  if (case_thread) {
    if (kept_here < 0) {
      kept_here = descriptor;
    }
    return;
  }
  int none = -1;
  kept_elsewhere.compare_exchange_strong(none, descriptor);
  noted_elsewhere.store(true);
}

void note_signal_action_changed() noexcept {
  if (case_thread) {
    signals_here = true;
    return;
  }
  signals_elsewhere.store(true);
  noted_elsewhere.store(true);
}

void runs_cases_on_this_thread() noexcept {
  case_thread = true;
}

bool case_damage_noted() noexcept {
  return kept_here >= 0 || signals_here || noted_elsewhere.load(std::memory_order_relaxed);
}

std::string take_case_damage() {
  int kept = std::exchange(kept_here, -1);
  bool signals = std::exchange(signals_here, false);
  if (noted_elsewhere.exchange(false)) {
    const int kept_there = kept_elsewhere.exchange(-1);
    kept = kept >= 0 ? kept : kept_there;
    signals = signals_elsewhere.exchange(false) || signals;
  }
  std::string message;
  if (kept >= 0) {
    message = "the test closed or replaced descriptor " + std::to_string(kept) +
              ", which the test runner uses; it was kept open";
  }
  if (signals) {
    const std::string_view changed = put_back_signal_actions();
    if (!changed.empty()) {
      message += message.empty() ? "" : "\n";
      message += "the test left the action of " + std::string(changed) +
                 " changed; the test runner's was put back";
    }
  }
  return message;
}

#ifdef TESTRUN_OWN_PROCESS_CALLS

namespace {

// Few: the runner's copies of standard output and error, the capture pipe and its wake pipe,
// and the report files. A slot holds a descriptor plus one, 0 when free.
std::array<std::atomic<int>, 32> guarded{};

}  // namespace

void guard_descriptor(int descriptor) noexcept {
  if (descriptor < 0) {
    return;
  }
  for (std::atomic<int>& slot : guarded) {
    int free = 0;
    if (slot.compare_exchange_strong(free, descriptor + 1)) {
      return;
    }
  }
}

void unguard_descriptor(int descriptor) noexcept {
  for (std::atomic<int>& slot : guarded) {
    int held = descriptor + 1;
    if (slot.compare_exchange_strong(held, 0)) {
      return;
    }
  }
}

namespace {

bool is_guarded(int descriptor) noexcept {
  return std::any_of(guarded.begin(), guarded.end(), [descriptor](const std::atomic<int>& slot) {
    return slot.load(std::memory_order_relaxed) == descriptor + 1;
  });
}

}  // namespace

}  // namespace testrun::platform

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

// A case's calls reach the runner's own definitions of these (the C library's are weak), which
// pass every call to the system but those on a guarded descriptor.
namespace {

// A close or replacement of standard output or error, which the capture puts its pipe back on.
void note_if_standard(int descriptor) noexcept {
  if (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO) {
    testrun::platform::note_standard_descriptor_changed();
  }
}

int system_close_range(unsigned first, unsigned last, int flags) noexcept {
#ifdef SYS_close_range
  return static_cast<int>(syscall(SYS_close_range, first, last, flags));
#else
  (void)first;
  (void)last;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// Closes [first, last] but the guarded descriptors in it, gap by gap.
int close_range_around_guarded(unsigned first, unsigned last, int flags) noexcept {
  if ((flags & CLOSE_RANGE_CLOEXEC) == 0 && first <= STDERR_FILENO && last >= STDOUT_FILENO) {
    testrun::platform::note_standard_descriptor_changed();
  }
  unsigned from = first;
  for (;;) {
    // The lowest guarded descriptor at or above from, within the range.
    unsigned next = UINT_MAX;
    for (const std::atomic<int>& slot : testrun::platform::guarded) {
      const int held = slot.load(std::memory_order_relaxed);
      if (held > 0 && static_cast<unsigned>(held - 1) >= from &&
          static_cast<unsigned>(held - 1) <= last) {
        next = std::min(next, static_cast<unsigned>(held - 1));
      }
    }
    if (next == UINT_MAX) {
      return from <= last ? system_close_range(from, last, flags) : 0;
    }
    if ((flags & CLOSE_RANGE_CLOEXEC) == 0) {
      testrun::platform::note_descriptor_kept(static_cast<int>(next));
    }
    if (next > from && system_close_range(from, next - 1, flags) != 0) {
      return -1;
    }
    if (next == last) {
      return 0;
    }
    from = next + 1;
  }
}

}  // namespace

extern "C" int close(int descriptor) {
  if (testrun::platform::is_guarded(descriptor)) {
    testrun::platform::note_descriptor_kept(descriptor);
    return 0;
  }
  note_if_standard(descriptor);
  return static_cast<int>(syscall(SYS_close, descriptor));
}

extern "C" int close_range(unsigned first, unsigned last, int flags) noexcept {
  return close_range_around_guarded(first, last, flags);
}

extern "C" void closefrom(int lowest) noexcept {
  const unsigned first = lowest < 0 ? 0U : static_cast<unsigned>(lowest);
  if (close_range_around_guarded(first, UINT_MAX, 0) == 0 || errno != ENOSYS) {
    return;
  }
  rlimit limit{};
  const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? limit.rlim_cur
                         : 65536;
  for (rlim_t descriptor = first; descriptor < end; ++descriptor) {
    close(static_cast<int>(descriptor));
  }
}

// Replacing a guarded descriptor is refused as the system refuses a descriptor that is busy.
extern "C" int dup2(int from, int to) noexcept {
  if (from != to && testrun::platform::is_guarded(to)) {
    testrun::platform::note_descriptor_kept(to);
    errno = EBUSY;
    return -1;
  }
  if (from != to) {
    note_if_standard(to);
  }
  return static_cast<int>(syscall(SYS_dup2, from, to));
}

extern "C" int dup3(int from, int to, int flags) noexcept {
  if (testrun::platform::is_guarded(to)) {
    testrun::platform::note_descriptor_kept(to);
    errno = EBUSY;
    return -1;
  }
  note_if_standard(to);
  return static_cast<int>(syscall(SYS_dup3, from, to, flags));
}

#else

void guard_descriptor(int /*descriptor*/) noexcept {}

void unguard_descriptor(int /*descriptor*/) noexcept {}

}  // namespace testrun::platform

#endif
