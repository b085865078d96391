// The fatal events on POSIX: crash signals, handled on an alternate stack per thread; the exit
// watch; what a signal handler may still do.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "platform/case_damage.hpp"
#include "platform/fatal_event_delivery.hpp"
#include "platform/fatal_events.hpp"
#include "platform/own_process_calls.hpp"

#ifdef TESTRUN_OWN_PROCESS_CALLS
// The C library's own, under the name it keeps beside the weak sigaction that a case's calls
// reach (the runner's, below).
extern "C" int __sigaction(int number, const struct sigaction* action,
                           struct sigaction* previous) noexcept;
#endif

namespace testrun::platform {

namespace {

// The runner's own calls, past the runner's sigaction below.
int system_sigaction(int number, const struct sigaction* action,
                     struct sigaction* previous) noexcept {
#ifdef TESTRUN_OWN_PROCESS_CALLS
  return __sigaction(number, action, previous);
#else
  return sigaction(number, action, previous);
#endif
}

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The action of each crash signal before install_crash_handlers, in the order of CRASH_SIGNALS.
struct sigaction previous_actions[std::size(CRASH_SIGNALS)];

// The other signals whose default action ends the process, which a case meets through a timer
// (alarm, setitimer), a limit (RLIMIT_CPU, RLIMIT_FSIZE), a trap, a system call filter or its
// own raise: handled where the program left them at that default, so that they cost the case,
// not the run. Not watched as the crash signals are: a case may install its own handler for
// them and leave it.
constexpr int ENDING_SIGNALS[] = {
    SIGQUIT,   SIGTRAP, SIGSYS,    SIGXCPU, SIGXFSZ, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// SIGCHLD ignored (or with SA_NOCLDWAIT) has the system reap children itself, and the runner
// then cannot learn how its own children ended (a death check's statement, the rest of a run
// after a crash): with the crash handlers in place, the action the runner keeps for it, which
// such a setting of a case's is noted against and put back to.
struct sigaction child_action_kept {};
bool child_action_watched = false;

bool loses_child_statuses(const struct sigaction& action) noexcept {
  return ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN) ||
         (action.sa_flags & SA_NOCLDWAIT) != 0;
}

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// The action of each interrupt before install_interrupt_handlers; whether it was replaced.
struct sigaction previous_interrupt_actions[std::size(INTERRUPT_SIGNALS)];
bool interrupt_replaced[std::size(INTERRUPT_SIGNALS)] = {};

// The calling thread's stack, to tell a stack overflow from another bad access.
thread_local std::uintptr_t stack_low = 0;

// Allowance below the lowest stack address for the guard page and the kernel's gap below a
// growing stack; a frame that jumps further is only named a segmentation fault.
constexpr std::uintptr_t STACK_GUARD_WINDOW = 2u << 20;

bool at_stack_guard(const void* address) {
  const auto fault = reinterpret_cast<std::uintptr_t>(address);
  return stack_low != 0 && fault < stack_low + 65536 && fault + STACK_GUARD_WINDOW >= stack_low;
}

// Puts back the action the crash signal had before install_crash_handlers.
void restore_previous_action(int number) {
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    if (CRASH_SIGNALS[i] == number) {
      system_sigaction(number, &previous_actions[i], nullptr);
    }
  }
}

void on_crash_signal(int number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  FatalEvent event{.kind = FatalKind::signal, .code = static_cast<std::uint32_t>(number)};
  if (info != nullptr) {
    event.stack_overflow = number == SIGSEGV && at_stack_guard(info->si_addr);
    event.divide_by_zero = number == SIGFPE && info->si_code == FPE_INTDIV;
  }
  deliver_crash(event);
  // Nobody takes it: the signal goes to the action that was there before, as it would have
  // without this handler, once it is unblocked when this returns (a fault also recurs).
  restore_previous_action(number);
  errno = saved_errno;
  raise(number);
}

// Whether a thread of this process sent the signal to one of its threads (raise,
// pthread_kill), as a case that ends itself by a signal does: not an interrupt from outside.
bool raised_in_this_process(const siginfo_t* info) noexcept {
  return info != nullptr && info->si_code == SI_TKILL && info->si_pid == getpid();
}

void on_interrupt_signal(int number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  if (raised_in_this_process(info)) {
    // The case's own end, as a crash; left to the platform, it is an interrupt as any other.
    deliver_crash(
        FatalEvent{.kind = FatalKind::signal, .code = static_cast<std::uint32_t>(number)});
  }
  if (!deliver_interrupt(
          FatalEvent{.kind = FatalKind::interrupt, .code = static_cast<std::uint32_t>(number)})) {
    end_as_interrupted(static_cast<std::uint32_t>(number));
  }
  errno = saved_errno;
}

// Whether another process sent the signal (kill, sigqueue, tgkill), or the terminal did for
// SIGQUIT (Ctrl-\\): a request from outside, not the doing of a case.
bool sent_from_outside(int number, const siginfo_t* info) noexcept {
  if (info == nullptr) {
    return true;
  }
  if (number == SIGQUIT && info->si_code == SI_KERNEL) {
    return true;
  }
  return info->si_code <= 0 && info->si_pid != getpid();
}

// Whether the signal is aimed at the thread it arrived on: a thread of the process raised it
// there (raise, pthread_kill), or the thread's own instruction or system call caused it (a
// breakpoint trap, a filtered system call). Otherwise it went to the process as a whole (a
// timer, a CPU limit, a kill of its own process) and says nothing of the thread it arrived on.
bool aimed_at_this_thread(int number, const siginfo_t* info) noexcept {
  if (info->si_code == SI_TKILL) {
    return true;
  }
  // The kernel sends these only for what the thread did (a breakpoint instruction gives
  // SI_KERNEL, a filtered call SYS_SECCOMP).
  return (number == SIGTRAP || number == SIGSYS) && info->si_code > 0;
}

void on_ending_signal(int number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  const auto code = static_cast<std::uint32_t>(number);
  if (sent_from_outside(number, info)) {
    // As an interrupt: the reports are completed, then the process ends by the signal.
    if (!deliver_interrupt(FatalEvent{.kind = FatalKind::interrupt, .code = code})) {
      end_as_interrupted(code);
    }
  } else if (aimed_at_this_thread(number, info)) {
    // The crash of the thread's case; left to the platform, the process ends as it would have.
    deliver_crash(FatalEvent{.kind = FatalKind::signal, .code = code});
    end_as_interrupted(code);
  } else {
    // A crash whose case is not known, recorded as an interrupt is: it may have stopped the
    // runner's own thread, which must not wait here.
    if (!deliver_interrupt(FatalEvent{.kind = FatalKind::signal, .code = code})) {
      end_as_interrupted(code);
    }
  }
  errno = saved_errno;
}

struct sigaction runner_ending_action() noexcept {
  struct sigaction action {};
  action.sa_sigaction = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  return action;
}

struct sigaction runner_crash_action() noexcept {
  struct sigaction action {};
  action.sa_sigaction = on_crash_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  return action;
}

struct sigaction runner_interrupt_action() noexcept {
  struct sigaction action {};
  action.sa_sigaction = on_interrupt_signal;
  sigemptyset(&action.sa_mask);
  // Every interrupt is held off while one is handled, so that the second finds the first's
  // record complete.
  for (const int other : INTERRUPT_SIGNALS) {
    sigaddset(&action.sa_mask, other);
  }
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  return action;
}

template <typename Handler>
bool is_handler(const struct sigaction& action, Handler handler) noexcept {
  if constexpr (std::is_same_v<Handler, void (*)(int, siginfo_t*, void*)>) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handler;
  } else {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == handler;
  }
}

// Each signal the runner handles, by name and by what it did, as the reports say it.
struct SignalText {
  int number;
  std::string_view name;
  std::string_view what;
};
constexpr SignalText SIGNAL_TEXTS[] = {
    {SIGSEGV, "SIGSEGV", "segmentation fault (SIGSEGV)"},
    {SIGBUS, "SIGBUS", "bus error (SIGBUS)"},
    {SIGFPE, "SIGFPE", "arithmetic error (SIGFPE)"},
    {SIGILL, "SIGILL", "illegal instruction (SIGILL)"},
    {SIGABRT, "SIGABRT", "aborted (SIGABRT)"},
    {SIGTERM, "SIGTERM", "terminated (SIGTERM)"},
    {SIGINT, "SIGINT", "interrupted (SIGINT)"},
    {SIGHUP, "SIGHUP", "hangup (SIGHUP)"},
    {SIGQUIT, "SIGQUIT", "quit (SIGQUIT)"},
    {SIGTRAP, "SIGTRAP", "trace or breakpoint trap (SIGTRAP)"},
    {SIGSYS, "SIGSYS", "bad system call (SIGSYS)"},
    {SIGXCPU, "SIGXCPU", "CPU time limit exceeded (SIGXCPU)"},
    {SIGXFSZ, "SIGXFSZ", "file size limit exceeded (SIGXFSZ)"},
    {SIGALRM, "SIGALRM", "alarm clock (SIGALRM)"},
    {SIGUSR1, "SIGUSR1", "user signal 1 (SIGUSR1)"},
    {SIGUSR2, "SIGUSR2", "user signal 2 (SIGUSR2)"},
    {SIGVTALRM, "SIGVTALRM", "virtual timer expired (SIGVTALRM)"},
    {SIGPROF, "SIGPROF", "profiling timer expired (SIGPROF)"},
    {SIGIO, "SIGIO", "I/O possible (SIGIO)"},
    {SIGPWR, "SIGPWR", "power failure (SIGPWR)"},
};

const SignalText* signal_text(std::uint32_t number) noexcept {
  for (const SignalText& text : SIGNAL_TEXTS) {
    if (static_cast<std::uint32_t>(text.number) == number) {
      return &text;
    }
  }
  return nullptr;
}

std::string_view signal_name(int number) noexcept {
  const SignalText* const text = signal_text(static_cast<std::uint32_t>(number));
  return text != nullptr ? text->name : "a signal";
}

std::atomic<bool> crash_handlers_installed{false};
// The default action or ignoring, as a case set it for each crash signal, kept from the system.
struct sigaction kept_back_actions[std::size(CRASH_SIGNALS)];
bool keeping_back[std::size(CRASH_SIGNALS)] = {};

// Held while the actions are read or set, with every signal blocked on the holding thread (a
// handler that sets an action cannot then wait for its own thread).
std::atomic_flag actions_busy = ATOMIC_FLAG_INIT;

class ActionsLock {
 public:
  ActionsLock() noexcept {
    sigset_t every;
    sigfillset(&every);
    pthread_sigmask(SIG_BLOCK, &every, &blocked_before_);
    while (actions_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~ActionsLock() {
    actions_busy.clear(std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &blocked_before_, nullptr);
  }
  ActionsLock(const ActionsLock&) = delete;
  ActionsLock& operator=(const ActionsLock&) = delete;

 private:
  sigset_t blocked_before_{};
};

[[maybe_unused]] void on_process_exit(int status, void* /*argument*/) {
  deliver_exit(FatalEvent{.kind = FatalKind::exit, .status_known = true, .status = status});
}

// Unmapped when its thread ends; the stack is switched off first, so a late signal cannot land
// on freed memory.
struct AlternateStack {
  void* memory = nullptr;
  std::size_t size = 0;
  AlternateStack() = default;
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (memory == nullptr) {
      return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};

thread_local AlternateStack alternate_stack;

void remember_stack_bounds() {
#ifdef __linux__
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return;
  }
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    stack_low = reinterpret_cast<std::uintptr_t>(address);
  }
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace

void install_crash_handlers(FatalHandler handler) {
  // A copy forked while another thread held the lock would wait for ever.
  static const bool lock_freed_in_copies =
      pthread_atfork(nullptr, nullptr, [] { actions_busy.clear(); }) == 0;
  (void)lock_freed_in_copies;
  set_crash_handler(handler);
  const struct sigaction action = runner_crash_action();
  const ActionsLock lock;
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction before {};
    system_sigaction(CRASH_SIGNALS[i], &action, &before);
    // What the program set last is the action before, also when it was kept from the system.
    // The runner's own handler, still in place from a run before or inherited by a copy a case
    // forked, is no action before: the one recorded then stays.
    if (std::exchange(keeping_back[i], false)) {
      previous_actions[i] = kept_back_actions[i];
    } else if (!is_handler(before, on_crash_signal)) {
      previous_actions[i] = before;
    }
  }
  // A program started with SIGCHLD ignored gets its default: the runner waits for children.
  if (system_sigaction(SIGCHLD, nullptr, &child_action_kept) == 0) {
    if (loses_child_statuses(child_action_kept)) {
      child_action_kept = {};
      child_action_kept.sa_handler = SIG_DFL;
      sigemptyset(&child_action_kept.sa_mask);
      system_sigaction(SIGCHLD, &child_action_kept, nullptr);
    }
    child_action_watched = true;
  }
  const struct sigaction ending_action = runner_ending_action();
  for (const int number : ENDING_SIGNALS) {
    struct sigaction current {};
    if (system_sigaction(number, nullptr, &current) == 0 && is_handler(current, SIG_DFL)) {
      system_sigaction(number, &ending_action, nullptr);
    }
  }
  crash_handlers_installed.store(true);
}

std::string_view put_back_signal_actions() noexcept {
  std::string_view changed;
  const ActionsLock lock;
  const struct sigaction crash_action = runner_crash_action();
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS) && crash_handlers_installed.load(); ++i) {
    struct sigaction current {};
    const bool kept_back = std::exchange(keeping_back[i], false);
    if (kept_back || (system_sigaction(CRASH_SIGNALS[i], nullptr, &current) == 0 &&
                      !is_handler(current, on_crash_signal))) {
      changed = changed.empty() ? signal_name(CRASH_SIGNALS[i]) : changed;
      system_sigaction(CRASH_SIGNALS[i], &crash_action, nullptr);
    }
  }
  struct sigaction child_now {};
  if (child_action_watched && system_sigaction(SIGCHLD, nullptr, &child_now) == 0 &&
      loses_child_statuses(child_now)) {
    changed = changed.empty() ? std::string_view("SIGCHLD") : changed;
    system_sigaction(SIGCHLD, &child_action_kept, nullptr);
  }
  const struct sigaction interrupt_action = runner_interrupt_action();
  for (std::size_t i = 0; i < std::size(INTERRUPT_SIGNALS); ++i) {
    struct sigaction current {};
    if (interrupt_replaced[i] && system_sigaction(INTERRUPT_SIGNALS[i], nullptr, &current) == 0 &&
        !is_handler(current, on_interrupt_signal)) {
      changed = changed.empty() ? signal_name(INTERRUPT_SIGNALS[i]) : changed;
      system_sigaction(INTERRUPT_SIGNALS[i], &interrupt_action, nullptr);
    }
  }
  return changed;
}

int set_signal_action(int number, const struct sigaction* action,
                      struct sigaction* previous) noexcept {
  const auto crash = std::find(std::begin(CRASH_SIGNALS), std::end(CRASH_SIGNALS), number);
  const bool watched_crash = crash != std::end(CRASH_SIGNALS) && crash_handlers_installed.load();
  const auto interrupt =
      std::find(std::begin(INTERRUPT_SIGNALS), std::end(INTERRUPT_SIGNALS), number);
  const bool watched_interrupt =
      interrupt != std::end(INTERRUPT_SIGNALS) &&
      interrupt_replaced[static_cast<std::size_t>(interrupt - std::begin(INTERRUPT_SIGNALS))];
  if (!watched_crash) {
    const bool child_statuses_lost = number == SIGCHLD && child_action_watched &&
                                     action != nullptr && loses_child_statuses(*action);
    if ((watched_interrupt || child_statuses_lost) && action != nullptr) {
      note_signal_action_changed();
    }
    return system_sigaction(number, action, previous);
  }
  // A crash signal: the default action or ignoring is kept back from the system (the runner's
  // handler stays, so that the crash still costs only the case) and shown to the case as set.
  const auto index = static_cast<std::size_t>(crash - std::begin(CRASH_SIGNALS));
  const ActionsLock lock;
  struct sigaction was {};
  if (keeping_back[index]) {
    was = kept_back_actions[index];
  } else if (system_sigaction(number, nullptr, &was) != 0) {
    return -1;
  }
  if (action != nullptr) {
    note_signal_action_changed();
    if (is_handler(*action, SIG_DFL) || is_handler(*action, SIG_IGN)) {
      const struct sigaction crash_action = runner_crash_action();
      if (system_sigaction(number, &crash_action, nullptr) != 0) {
        return -1;
      }
      kept_back_actions[index] = *action;
      keeping_back[index] = true;
    } else {
      if (system_sigaction(number, action, nullptr) != 0) {
        return -1;
      }
      keeping_back[index] = false;
    }
  }
  if (previous != nullptr) {
    *previous = was;
  }
  return 0;
}

void install_interrupt_handlers(FatalHandler handler) {
  set_interrupt_handler(handler);
  const struct sigaction action = runner_interrupt_action();
  for (std::size_t i = 0; i < std::size(INTERRUPT_SIGNALS); ++i) {
    struct sigaction& previous = previous_interrupt_actions[i];
    interrupt_replaced[i] = false;
    if (system_sigaction(INTERRUPT_SIGNALS[i], nullptr, &previous) != 0 ||
        ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN)) {
      continue;  // ignored by whoever started the process: it stays so
    }
    interrupt_replaced[i] = system_sigaction(INTERRUPT_SIGNALS[i], &action, nullptr) == 0;
  }
}

void remove_interrupt_handlers() {
  for (std::size_t i = 0; i < std::size(INTERRUPT_SIGNALS); ++i) {
    if (interrupt_replaced[i]) {
      system_sigaction(INTERRUPT_SIGNALS[i], &previous_interrupt_actions[i], nullptr);
      interrupt_replaced[i] = false;
    }
  }
  set_interrupt_handler(nullptr);
}

std::string_view interrupt_name(std::uint32_t code) noexcept {
  const SignalText* const text = signal_text(code);
  return text != nullptr ? text->name : "interrupt";
}

void end_as_interrupted(std::uint32_t code) noexcept {
  const int number = static_cast<int>(code);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  system_sigaction(number, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  // Held off while a handler runs: let through, it ends the process at once.
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(number);
  // Only should the signal not end it (a debugger may swallow it).
  end_process_now(128 + number);
}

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

void remember_case_thread_stack() {
  if (stack_low == 0) {
    remember_stack_bounds();
  }
}

void prepare_thread_for_crashes() {
  if (alternate_stack.memory != nullptr) {
    return;
  }
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    return;
  }
  const std::size_t size = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
  void* memory =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    return;  // the thread then reports any crash but a stack overflow
  }
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  alternate_stack.memory = memory;
  alternate_stack.size = size;
}

std::string_view crash_name(const FatalEvent& event, char (&buffer)[80]) noexcept {
  if (event.kind != FatalKind::signal) {
    return "crash";
  }
  if (event.code == SIGSEGV && event.stack_overflow) {
    return "stack overflow (SIGSEGV)";
  }
  if (event.code == SIGFPE && event.divide_by_zero) {
    return "integer divide by zero (SIGFPE)";
  }
  if (const SignalText* const text = signal_text(event.code)) {
    return text->what;
  }
  constexpr std::string_view prefix = "signal ";
  char* const end = buffer + sizeof buffer;
  char* start = format_unsigned(end, event.code, 10, 1);
  start -= prefix.size();
  std::copy(prefix.begin(), prefix.end(), start);
  return std::string_view(start, static_cast<std::size_t>(end - start));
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
  // Straight to the system, past the runner's own _exit below.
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

// _exit and _Exit end the process without exit's handlers, so a case that calls them would end
// the run silently, its status taken for the run's. The runner defines them (glibc, whose own
// exit also ends through _exit) so that such an ending reaches the exit watch as exit() does;
// then, or when nothing takes it, the process ends as it would have. Sanitizers intercept
// these calls themselves and keep the library's.
#ifdef TESTRUN_OWN_PROCESS_CALLS
namespace {

// Set while the calling thread's exit is with the watch: one that ends there comes back here
// to end for good.
thread_local bool exit_delivered = false;

[[noreturn]] void end_through_the_watch(int status) noexcept {
  if (!exit_delivered) {
    exit_delivered = true;
    testrun::platform::deliver_exit(testrun::platform::FatalEvent{
        .kind = testrun::platform::FatalKind::exit, .status_known = true, .status = status});
  }
  for (;;) {
    syscall(SYS_exit_group, status);
  }
}

}  // namespace

// Declared as the C library's headers declare them: _exit without noexcept, _Exit with it.
extern "C" void _exit(int status) {
  end_through_the_watch(status);
}

extern "C" void _Exit(int status) noexcept {
  end_through_the_watch(status);
}

// A case that sets the action of a crash signal or an interrupt would take the runner's
// handler away from the cases after it, or end the run with the raw signal. A case's calls reach
// these (the C library's are weak, and its signal() sets the action past its own sigaction):
// the change is noted for the case, the default action or ignoring of a crash signal is kept
// back so that a crash still costs only the case, and whatever the case leaves changed is put
// back when it ends.
extern "C" int sigaction(int number, const struct sigaction* action,
                         struct sigaction* previous) noexcept {
  return testrun::platform::set_signal_action(number, action, previous);
}

extern "C" __sighandler_t signal(int number, __sighandler_t handler) noexcept {
  if (handler == SIG_ERR || number <= 0 || number >= NSIG) {
    errno = EINVAL;
    return SIG_ERR;
  }
  // As the C library's: the signal held off while its handler runs, calls restarted.
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  if (testrun::platform::set_signal_action(number, &action, &previous) != 0) {
    return SIG_ERR;
  }
  return previous.sa_handler;
}
#endif
