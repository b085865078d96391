// The crash signals on POSIX, handled on the thread's alternate stack; the other signals whose
// default action ends the process; the interrupts; the actions a case sets for them through the
// replaced sigaction and signal, noted, kept back or set.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <type_traits>
#include <utility>

#include "platform/call_replacements.hpp"
#include "platform/case_notes.hpp"
#include "platform/fatal_event_delivery.hpp"
#include "platform/fatal_events.hpp"
#include "platform/posix_signal_parts.hpp"
#include "platform/replaced_call_rules.hpp"
#include "platform/sanitizer_runtime.hpp"

// The C library's own, under the name it keeps beside the weak sigaction that a case's calls
// reach (the runner's, in replaced_calls/).
extern "C" int __sigaction(int number, const struct sigaction* action,
                           struct sigaction* previous) noexcept;

namespace testrun::platform {

int runner_sigaction(int number, const struct sigaction* action,
                     struct sigaction* previous) noexcept {
  if (sanitizer_runtime_present()) {
    return ::sigaction(number, action, previous);
  }
  return __sigaction(number, action, previous);
}

namespace {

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

// Puts back the action the crash signal had before install_crash_handlers.
void restore_previous_action(int number) {
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    if (CRASH_SIGNALS[i] == number) {
      runner_sigaction(number, &previous_actions[i], nullptr);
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

}  // namespace

void install_crash_handlers(FatalHandler handler) {
  // A copy forked while another thread held the lock would wait for ever.
  static const bool lock_freed_in_copies =
      pthread_atfork(nullptr, nullptr, [] { actions_busy.clear(); }) == 0;
  (void)lock_freed_in_copies;
  set_crash_handler(handler);
  // A sanitizer's report is the crash of the case whose error it tells.
  watch_sanitizer_reports(handler);
  const struct sigaction action = runner_crash_action();
  const ActionsLock lock;
  for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i) {
    struct sigaction before {};
    runner_sigaction(CRASH_SIGNALS[i], &action, &before);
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
  if (runner_sigaction(SIGCHLD, nullptr, &child_action_kept) == 0) {
    if (loses_child_statuses(child_action_kept)) {
      child_action_kept = {};
      child_action_kept.sa_handler = SIG_DFL;
      sigemptyset(&child_action_kept.sa_mask);
      runner_sigaction(SIGCHLD, &child_action_kept, nullptr);
    }
    child_action_watched = true;
  }
  const struct sigaction ending_action = runner_ending_action();
  for (const int number : ENDING_SIGNALS) {
    struct sigaction current {};
    if (runner_sigaction(number, nullptr, &current) == 0 && is_handler(current, SIG_DFL)) {
      runner_sigaction(number, &ending_action, nullptr);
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
    if (kept_back || (runner_sigaction(CRASH_SIGNALS[i], nullptr, &current) == 0 &&
                      !is_handler(current, on_crash_signal))) {
      changed = changed.empty() ? signal_name(CRASH_SIGNALS[i]) : changed;
      runner_sigaction(CRASH_SIGNALS[i], &crash_action, nullptr);
    }
  }
  struct sigaction child_now {};
  if (child_action_watched && runner_sigaction(SIGCHLD, nullptr, &child_now) == 0 &&
      loses_child_statuses(child_now)) {
    changed = changed.empty() ? std::string_view("SIGCHLD") : changed;
    runner_sigaction(SIGCHLD, &child_action_kept, nullptr);
  }
  const struct sigaction interrupt_action = runner_interrupt_action();
  for (std::size_t i = 0; i < std::size(INTERRUPT_SIGNALS); ++i) {
    struct sigaction current {};
    if (interrupt_replaced[i] && runner_sigaction(INTERRUPT_SIGNALS[i], nullptr, &current) == 0 &&
        !is_handler(current, on_interrupt_signal)) {
      changed = changed.empty() ? signal_name(INTERRUPT_SIGNALS[i]) : changed;
      runner_sigaction(INTERRUPT_SIGNALS[i], &interrupt_action, nullptr);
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
    return runner_sigaction(number, action, previous);
  }
  // A crash signal: the default action or ignoring is kept back from the system (the runner's
  // handler stays, so that the crash still costs only the case) and shown to the case as set.
  const auto index = static_cast<std::size_t>(crash - std::begin(CRASH_SIGNALS));
  const ActionsLock lock;
  struct sigaction was {};
  if (keeping_back[index]) {
    was = kept_back_actions[index];
  } else if (runner_sigaction(number, nullptr, &was) != 0) {
    return -1;
  }
  if (action != nullptr) {
    note_signal_action_changed();
    if (is_handler(*action, SIG_DFL) || is_handler(*action, SIG_IGN)) {
      const struct sigaction crash_action = runner_crash_action();
      if (runner_sigaction(number, &crash_action, nullptr) != 0) {
        return -1;
      }
      kept_back_actions[index] = *action;
      keeping_back[index] = true;
    } else {
      if (runner_sigaction(number, action, nullptr) != 0) {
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
    if (runner_sigaction(INTERRUPT_SIGNALS[i], nullptr, &previous) != 0 ||
        ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN)) {
      continue;  // ignored by whoever started the process: it stays so
    }
    interrupt_replaced[i] = runner_sigaction(INTERRUPT_SIGNALS[i], &action, nullptr) == 0;
  }
}

void remove_interrupt_handlers() {
  for (std::size_t i = 0; i < std::size(INTERRUPT_SIGNALS); ++i) {
    if (interrupt_replaced[i]) {
      runner_sigaction(INTERRUPT_SIGNALS[i], &previous_interrupt_actions[i], nullptr);
      interrupt_replaced[i] = false;
    }
  }
  set_interrupt_handler(nullptr);
}

void end_as_interrupted(std::uint32_t code) noexcept {
  const int number = static_cast<int>(code);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  runner_sigaction(number, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, number);
  // Held off while a handler runs: let through, it ends the process at once.
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(number);
  // Only should the signal not end it (a debugger may swallow it).
  end_process_now(128 + number);
}

__sighandler_t set_signal_handler(int number, __sighandler_t handler) noexcept {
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
  if (set_signal_action(number, &action, &previous) != 0) {
    return SIG_ERR;
  }
  return previous.sa_handler;
}

}  // namespace testrun::platform
