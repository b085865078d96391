#include "platform/guarded_descriptors.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/case_notes.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC 4U
#endif
#endif

namespace testrun::platform {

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

bool is_guarded(int descriptor) noexcept {
  return std::any_of(guarded.begin(), guarded.end(), [descriptor](const std::atomic<int>& slot) {
    return slot.load(std::memory_order_relaxed) == descriptor + 1;
  });
}

#ifndef _WIN32

// Each passes the call to the system itself (a raw system call), past any definition of the
// same name.
namespace {

// A close or replacement of standard output or error, which the capture puts its pipe back on.
void note_if_standard(int descriptor) noexcept {
  if (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO) {
    note_standard_descriptor_changed();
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

// The lowest guarded descriptor at or above from, within [from, last]; UINT_MAX when none.
unsigned lowest_guarded_within(unsigned from, unsigned last) noexcept {
  unsigned lowest = UINT_MAX;
  for (const std::atomic<int>& slot : guarded) {
    const int held = slot.load(std::memory_order_relaxed);
    if (held > 0 && static_cast<unsigned>(held - 1) >= from &&
        static_cast<unsigned>(held - 1) <= last) {
      lowest = std::min(lowest, static_cast<unsigned>(held - 1));
    }
  }
  return lowest;
}

}  // namespace

int close_unless_guarded(int descriptor) noexcept {
  if (is_guarded(descriptor)) {
    note_descriptor_kept(descriptor);
    return 0;
  }
  note_if_standard(descriptor);
  return static_cast<int>(syscall(SYS_close, descriptor));
}

// Closes [first, last] but the guarded descriptors in it, gap by gap.
int close_range_around_guarded(unsigned first, unsigned last, int flags) noexcept {
  if ((flags & CLOSE_RANGE_CLOEXEC) == 0 && first <= STDERR_FILENO && last >= STDOUT_FILENO) {
    note_standard_descriptor_changed();
  }
  unsigned from = first;
  for (;;) {
    const unsigned next = lowest_guarded_within(from, last);
    if (next == UINT_MAX) {
      return from <= last ? system_close_range(from, last, flags) : 0;
    }
    if ((flags & CLOSE_RANGE_CLOEXEC) == 0) {
      note_descriptor_kept(static_cast<int>(next));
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

void close_from_around_guarded(int lowest) noexcept {
  const unsigned first = lowest < 0 ? 0U : static_cast<unsigned>(lowest);
  if (close_range_around_guarded(first, UINT_MAX, 0) == 0 || errno != ENOSYS) {
    return;
  }
  rlimit limit{};
  const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? limit.rlim_cur
                         : 65536;
  for (rlim_t descriptor = first; descriptor < end; ++descriptor) {
    close_unless_guarded(static_cast<int>(descriptor));
  }
}

int duplicate_unless_guarded(int from, int to) noexcept {
  if (from != to && is_guarded(to)) {
    note_descriptor_kept(to);
    errno = EBUSY;
    return -1;
  }
  if (from != to) {
    note_if_standard(to);
  }
  return static_cast<int>(syscall(SYS_dup2, from, to));
}

int duplicate_unless_guarded(int from, int to, int flags) noexcept {
  if (is_guarded(to)) {
    note_descriptor_kept(to);
    errno = EBUSY;
    return -1;
  }
  note_if_standard(to);
  return static_cast<int>(syscall(SYS_dup3, from, to, flags));
}

#endif

}  // namespace testrun::platform
