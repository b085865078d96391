// The program started again on POSIX: posix_spawn, with the starting environment and folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/child_environment.hpp"
#include "platform/child_process.hpp"
#include "platform/child_setting.hpp"
#include "platform/fatal_events.hpp"
#include "platform/native_output.hpp"
#include "platform/platform.hpp"

// posix_spawn_file_actions_addchdir_np came with glibc 2.29.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
#define TESTRUN_SPAWN_IN_FOLDER 1
#endif

namespace testrun::platform {

namespace {

[[noreturn]] void throw_errno(int code, const char* what) {
  throw std::system_error(code, std::generic_category(), what);
}

// The program's own file: what the system started, also when argv[0] says otherwise.
std::string program_path() {
#ifdef __linux__
  // The link is followed in the child before the exec, while that still runs this program's image,
  // so it holds even after the file was renamed.
  return "/proc/self/exe";
#else
  return process_arguments().at(0);
#endif
}

// What one posix_spawn call needs besides the program.
struct SpawnRequest {
  // The request only borrows its pointers: the strings and arrays behind them must outlive the
  // spawn call.
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  NativeFile output = -1;
  NativeFile error = -1;
  int child_reads = -1;
  int child_writes = -1;
  const std::string* folder = nullptr;  // where the child starts; none: where this process is
};

// posix_spawn's result: 0, or the error number.
int spawn(pid_t& process, const std::string& path, const SpawnRequest& request) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Duplicating onto 1 and 2 leaves the copies open across the exec, even when the originals are
  // close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(request.output), 1);
  posix_spawn_file_actions_adddup2(&actions, static_cast<int>(request.error), 2);
  // The same number in the child: the step clears close-on-exec there.
  posix_spawn_file_actions_adddup2(&actions, request.child_reads, request.child_reads);
  posix_spawn_file_actions_adddup2(&actions, request.child_writes, request.child_writes);
#ifdef TESTRUN_SPAWN_IN_FOLDER
  if (request.folder != nullptr) {
    posix_spawn_file_actions_addchdir_np(&actions, request.folder->c_str());
  }
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // The child would otherwise inherit the signals the calling thread blocks. The mask is applied
  // only because the flag below asks for it.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned =
      posix_spawn(&process, path.c_str(), &actions, &attributes, request.argv, request.envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned;
}

// Splits a waitpid status: death by signal 11 gives crashed with code 11, while exit(3) gives 3 as
// both code and status.
ChildEnd end_of_status(int status) {
  if (WIFSIGNALED(status)) {
    return {.crashed = true, .code = static_cast<std::uint32_t>(WTERMSIG(status))};
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  return {.crashed = false, .code = static_cast<std::uint32_t>(code), .status = code};
}

// Leaves the fields as they are, so callers reset the child afterwards; a second close could hit a
// descriptor number that has been reused.
void close_child_pipes(ChildProcess& child) noexcept {
  for (const NativeFile file : {child.to_child, child.from_child}) {
    if (file != -1) {
      close_file(file);
    }
  }
}

}  // namespace

ChildProcess start_program_again(std::string_view setting, std::string_view detail,
                                 NativeFile output, NativeFile error) {
  int to_child[2];
  int from_child[2];
  // Close-on-exec from the moment of creation, so a program another thread starts meanwhile does
  // not inherit the ends. A stray copy of a write end would keep its reader from ever seeing the
  // end.
  if (pipe2(to_child, O_CLOEXEC) != 0) {
    throw_errno(errno, "pipe2");
  }
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    // Saved first, because the close calls may change errno.
    const int code = errno;
    close(to_child[0]);
    close(to_child[1]);
    throw_errno(code, "pipe2");
  }
  // Has to live until the spawn is done, since argv points into these strings.
  const std::vector<std::string> arguments = process_arguments();
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // With 5 as the child's read end, 8 as its write end and 1200 as this process, the entry is the
  // setting's name followed by "=5,8,1200", and then a comma and the detail if there is one.
  const std::string own_setting =
      std::string(setting) + "=" +
      child_setting_value(to_child[0], from_child[1], process_id(), detail);
  const StartingState& start = starting_state();
  std::vector<char*> envp;
  const std::string prefix = std::string(setting) + "=";
  for (const std::string& entry : start.environment) {
    // An entry of the same name is dropped, so the child finds the new value alone.
    if (!entry_sets(entry, prefix)) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
  }
  envp.push_back(const_cast<char*>(own_setting.c_str()));
  envp.push_back(nullptr);

  SpawnRequest request{.argv = argv.data(),
                       .envp = envp.data(),
                       .output = output,
                       .error = error,
                       .child_reads = to_child[0],
                       .child_writes = from_child[1],
                       .folder = start.folder.empty() ? nullptr : &start.folder};
  pid_t process = -1;
  const std::string path = program_path();
  int spawned = spawn(process, path, request);
  if (spawned != 0 && request.folder != nullptr) {
    // The folder is gone or closed to this process now: the child starts where this one is.
    request.folder = nullptr;
    spawned = spawn(process, path, request);
  }
  // These two belong to the child now. If this process kept the write end open, reading from the
  // child would never reach the end, even after the child is gone.
  close(to_child[0]);
  close(from_child[1]);
  if (spawned != 0) {
    close(to_child[1]);
    close(from_child[0]);
    throw_errno(spawned, "posix_spawn");
  }
  return {process, to_child[1], from_child[0]};
}

// Checks the numbers before relying on them: the text must parse, both descriptors must be open
// pipes and the parent must match. Only then are the ends changed and returned.
std::optional<ChildPipeEnds> pipe_ends_from_setting(std::string_view text) {
  const std::optional<ChildSettingParts> parts = child_setting_parts(text);
  // The casts to int below would turn 4294967299 into descriptor 3, so larger numbers are refused
  // here.
  if (!parts.has_value() || parts->read_end > INT32_MAX || parts->write_end > INT32_MAX) {
    return std::nullopt;
  }
  const auto read_end = parts->read_end;
  const auto write_end = parts->write_end;
  for (const auto descriptor : {read_end, write_end}) {
    struct stat status {};
    // An open descriptor is not enough: the number may name a file or terminal in this process.
    if (fstat(static_cast<int>(descriptor), &status) != 0 || !S_ISFIFO(status.st_mode)) {
      return std::nullopt;
    }
  }
#ifdef __linux__
  // Ended with the thread that started it, which waits for it to end: a parent that ends in any
  // way, a kill included, leaves no child behind.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  // Asked after the tie: a parent that ended before it was made is not this process's parent.
  if (static_cast<std::uint64_t>(getppid()) != parts->parent) {
    return std::nullopt;
  }
  // Not handed on to what the cases start.
  fcntl(static_cast<int>(read_end), F_SETFD, FD_CLOEXEC);
  // The spawn cleared this flag to bring the ends through the exec, so it has to be set again on
  // both.
  fcntl(static_cast<int>(write_end), F_SETFD, FD_CLOEXEC);
  return ChildPipeEnds{read_end, write_end, std::string(parts->detail)};
}

// A child can still get an end as its output, because the spawn's duplicate onto 1 or 2 does not
// carry the close-on-exec flag.
PipeEnds open_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw_errno(errno, "pipe2");
  }
  return {ends[0], ends[1]};
}

std::ptrdiff_t read_within(NativeFile file, char* buffer, std::size_t size, unsigned wait_ms) {
  pollfd look{static_cast<int>(file), POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&look, 1, static_cast<int>(wait_ms));
  } while (ready < 0 && errno == EINTR);
  // Only a timeout gives 0 here. A writer that has closed also makes the descriptor ready, and the
  // read below then returns 0 for the end.
  if (ready == 0) {
    return -1;
  }
  ssize_t count = 0;
  do {
    count = read(static_cast<int>(file), buffer, size);
  } while (count < 0 && errno == EINTR);
  // A read error counts as the end, since -1 is taken by the timeout and would keep read_to_end
  // looping.
  return count < 0 ? 0 : count;
}

ChildEnd wait_for_child(ChildProcess& child) noexcept {
  // Closed before the wait, so that a child blocked on a full pipe or waiting for input is
  // released instead of both sides waiting forever. Whatever the caller still wants from the child
  // must be read before this.
  close_child_pipes(child);
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(static_cast<pid_t>(child.process), &status, 0);
  } while (waited < 0 && errno == EINTR);
  // The process number may be reused once the child is reaped; the reset to -1 keeps a later
  // stop_child from signalling a stranger.
  child = {};
  return waited > 0 ? end_of_status(status) : ChildEnd{};
}

std::optional<ChildEnd> child_end_if_over(ChildProcess& child) noexcept {
  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(static_cast<pid_t>(child.process), &status, WNOHANG);
  } while (waited < 0 && errno == EINTR);
  // With WNOHANG, 0 means the child is still running, so its pipes stay open and the caller can
  // ask again.
  if (waited == 0) {
    return std::nullopt;
  }
  close_child_pipes(child);
  child = {};
  // When waitpid fails there is no status to decode, and the default end stands in: not crashed,
  // status 0.
  return waited > 0 ? end_of_status(status) : ChildEnd{};
}

void stop_child(const ChildProcess& child) noexcept {
  // To kill, -1 means every process it may signal and 0 its own group, so an empty or reset
  // ChildProcess must not get through. The killed child still has to be reaped by one of the two
  // waiting functions.
  if (child.process > 0) {
    kill(static_cast<pid_t>(child.process), SIGKILL);
  }
}

std::string child_end_text(const ChildEnd& end) {
  if (!end.crashed) {
    return "exit status " + std::to_string(end.status);
  }
  switch (end.code) {
    case SIGKILL:
      return "killed (SIGKILL)";
    case SIGTERM:
    case SIGINT:
    case SIGHUP:
      // These signals ask a process to end, so they are worded as interrupts and not as crashes.
      return "ended by " + std::string(interrupt_name(end.code));
    default:
      break;
  }
  char buffer[80];
  // Copied into a string before the local buffer goes out of scope.
  return std::string(crash_name(FatalEvent{.kind = FatalKind::signal, .code = end.code}, buffer));
}

}  // namespace testrun::platform
