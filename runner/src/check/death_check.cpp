#include "check/death_check.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

#include "check/skip_case.hpp"
#include "check/thrown_value.hpp"
#include "platform/child_process.hpp"
#include "platform/fatal_events.hpp"
#include "platform/native_output.hpp"
#include "testrun/check.hpp"
#include "testrun/check_failure.hpp"

namespace testrun {

namespace {

// What the statement's process tells the checking one before it ends, when it does not die.
constexpr char STATEMENT_RETURNED = 'R';
constexpr char CHECK_NOT_REACHED = 'N';
// Followed by what the statement threw, as the checking side's message tells it.
constexpr char STATEMENT_THREW = 'T';

// How long the checker waits on the statement's pipes before it looks whether the process has
// ended (a process it started may hold them open) and at the clock.
constexpr unsigned LOOK_EVERY_MS = 10;

// The checking side: the case the thread runs and how many death checks it has made.
thread_local bool case_running = false;
thread_local std::string_view running_case;
thread_local std::size_t checks_made = 0;
thread_local std::optional<std::chrono::steady_clock::time_point> case_time_limit_at;

// The statement's side: which check runs its statement, and where to say how it went.
std::atomic<bool> statement_process{false};
std::atomic<std::size_t> checks_met{0};
std::size_t statement_check = 0;
platform::NativeFile to_checker = -1;

[[noreturn]] void tell_checker_and_end(char word, std::string_view account = {}) noexcept {
  try {
    platform::write_all(to_checker, std::string_view(&word, 1));
    platform::write_all(to_checker, account);
  } catch (...) {
    // The checker is gone; nothing is left to tell.
  }
  platform::end_process_now(0);
}

// What the statement threw, after "should crash, but ": "it failed a check at
// tests/cart.cpp:12:5: assertion failed: ok", "it threw `int` with the value 3". Call it inside
// a handler.
std::string account_of_thrown_statement() {
  try {
    throw;
  } catch (const CheckFailure& failure) {
    return "it failed a check at " + std::string(failure.position.file) + ":" +
           std::to_string(failure.position.line) + ":" + std::to_string(failure.position.column) +
           ": " + failure.message;
  } catch (const detail::SkipCase& skip) {
    return "it skipped the test: " + skip.reason;
  } catch (...) {
    return "it threw " + describe_current_exception();
  }
}

// How the statement's process went.
struct StatementEnd {
  char word = 0;  // STATEMENT_RETURNED, CHECK_NOT_REACHED, STATEMENT_THREW, or 0 when it ended
                  // otherwise
  std::string account;  // STATEMENT_THREW: what it threw
  platform::ChildEnd end;
  std::string error_output;
  bool past_time_limit = false;  // still running at the case's time limit, and ended there
};

// One look at a pipe, waiting at most wait_ms: what came is added to text; returns whether the
// pipe is still open.
bool look_at(platform::NativeFile file, std::string& text, unsigned wait_ms) {
  char buffer[4096];
  const std::ptrdiff_t count = platform::read_within(file, buffer, sizeof buffer, wait_ms);
  if (count > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return count != 0;
}

// Everything in the pipe now, without waiting.
void read_what_is_there(platform::NativeFile file, std::string& text) {
  for (std::size_t before = text.size(); look_at(file, text, 0) && text.size() > before;
       before = text.size()) {
  }
}

// Follows the statement's process until it ends, reading its standard error and the words it
// sends as they come, or until the case's time limit, where it is ended. A process the statement
// started may keep either pipe open: once the statement's own process has ended, what the pipes
// hold is read and the rest is left. Returns the words.
std::string follow_statement(platform::ChildProcess& child, platform::NativeFile errors,
                             platform::NativeFile words, StatementEnd& result) {
  using Clock = std::chrono::steady_clock;
  std::string word_text;
  bool errors_open = true;
  bool words_open = true;
  for (;;) {
    unsigned wait_ms = LOOK_EVERY_MS;
    if (case_time_limit_at.has_value()) {
      const Clock::time_point now = Clock::now();
      if (now >= *case_time_limit_at) {
        platform::stop_child(child);
        result.end = platform::wait_for_child(child);
        result.past_time_limit = true;
        return word_text;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*case_time_limit_at - now).count();
      wait_ms = static_cast<unsigned>(std::min<decltype(left)>(left, wait_ms));
    }
    if (errors_open || words_open) {
      if (errors_open) {
        errors_open = look_at(errors, result.error_output, wait_ms);
      }
      if (words_open) {
        words_open = look_at(words, word_text, errors_open ? 0 : wait_ms);
      }
    } else if (!case_time_limit_at.has_value()) {
      // It closed both and nothing bounds it: it is ending, or may run as long as it likes.
      result.end = platform::wait_for_child(child);
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (const std::optional<platform::ChildEnd> end = platform::child_end_if_over(child)) {
      result.end = *end;
      break;
    }
  }
  // Everything the process wrote before it ended is in the pipes by now.
  if (errors_open) {
    read_what_is_there(errors, result.error_output);
  }
  if (words_open) {
    read_what_is_there(words, word_text);
  }
  return word_text;
}

StatementEnd run_statement_process(std::string_view case_name, std::size_t index) {
  const platform::PipeEnds errors = platform::open_pipe();
  platform::ChildProcess child;
  try {
    child = platform::start_program_again(DEATH_CHECK_SETTING,
                                          std::to_string(index) + "," + std::string(case_name),
                                          platform::current_standard_output(), errors.write_end);
  } catch (...) {
    platform::close_file(errors.read_end);
    platform::close_file(errors.write_end);
    throw;
  }
  platform::close_file(errors.write_end);
  platform::close_file(child.to_child);
  child.to_child = -1;
  const platform::NativeFile word_pipe = child.from_child;
  child.from_child = -1;
  StatementEnd result;
  const std::string words = follow_statement(child, errors.read_end, word_pipe, result);
  platform::close_file(errors.read_end);
  platform::close_file(word_pipe);
  if (!words.empty()) {
    result.word = words.front();
    result.account = words.substr(1);
  }
  return result;
}

// "returned normally", "crashed: segmentation fault (SIGSEGV)", "exited with status 3".
std::string what_happened(const StatementEnd& ending) {
  if (ending.word == STATEMENT_RETURNED) {
    return "it returned normally";
  }
  if (ending.word == CHECK_NOT_REACHED) {
    return "its process never reached the check";
  }
  if (ending.word == STATEMENT_THREW) {
    return ending.account.empty() ? "it threw" : ending.account;
  }
  if (ending.past_time_limit) {
    return "it was still running at the case's time limit and was ended";
  }
  if (ending.end.crashed) {
    return "it crashed: " + platform::child_end_text(ending.end);
  }
  return "it exited with status " + std::to_string(ending.end.status);
}

}  // namespace

DeathCheckCase::DeathCheckCase(std::string_view name,
                               std::optional<std::chrono::steady_clock::time_point> time_limit_at) {
  case_running = true;
  running_case = name;
  checks_made = 0;
  case_time_limit_at = time_limit_at;
}

DeathCheckCase::~DeathCheckCase() {
  case_running = false;
}

std::optional<std::string> become_death_statement_process(std::string_view setting) {
  const std::optional<platform::ChildPipeEnds> ends = platform::pipe_ends_from_setting(setting);
  if (!ends.has_value()) {
    return std::nullopt;
  }
  const std::string_view detail = ends->detail;
  // The first comma splits the value, so a case name may hold commas: "2,sums, carried" gives
  // index 2 and the case "sums, carried".
  const std::size_t comma = detail.find(',');
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(detail.data(), detail.data() + comma, index);
  // The number must fill everything before the comma, so "2x,name" and ",name" are both refused.
  if (comma == std::string_view::npos || error != std::errc{} || end != detail.data() + comma) {
    return std::nullopt;
  }
  platform::close_file(ends->from_parent);
  to_checker = ends->to_parent;
  statement_check = index;
  statement_process.store(true);
  platform::treat_abort_as_crash();
  return std::string(detail.substr(comma + 1));
}

void end_death_statement_process_unreached() noexcept {
  tell_checker_and_end(CHECK_NOT_REACHED);
}

namespace detail {

bool in_death_statement_process() noexcept {
  return statement_process.load(std::memory_order_relaxed);
}

// Each call uses up one index whether it matches or not. With statement_check at 2, the first two
// calls return false and the third returns true.
bool death_statement_runs_here() noexcept {
  return checks_met.fetch_add(1) == statement_check;
}

void death_statement_returned() noexcept {
  tell_checker_and_end(STATEMENT_RETURNED);
}

void death_statement_threw() noexcept {
  std::string account;
  try {
    account = account_of_thrown_statement();
  } catch (...) {
    // No memory to tell it: the checking side says only that it threw.
  }
  tell_checker_and_end(STATEMENT_THREW, account);
}

void check_death_elsewhere(const DeathCheck& check, const SourcePosition& position) {
  const std::size_t index = checks_made++;
  if (!case_running) {
    fail_check("a death check runs only on the thread of a test case", position);
  }
  const StatementEnd ending = run_statement_process(running_case, index);
  const bool as_expected = ending.word == 0 && !ending.past_time_limit &&
                           (check.expected == DeathExpected::crash
                                ? ending.end.crashed
                                : !ending.end.crashed && ending.end.status == check.status);
  std::string message;
  if (!as_expected) {
    message = "`" + std::string(check.statement) + "` should " +
              (check.expected == DeathExpected::crash
                   ? std::string("crash")
                   : "exit with status " + std::to_string(check.status)) +
              ", but " + what_happened(ending);
  } else if (check.text != nullptr && ending.error_output.find(check.text) == std::string::npos) {
    message = "`" + std::string(check.statement) + "` " +
              (check.expected == DeathExpected::crash ? "crashed" : "exited") +
              ", but its standard error does not contain `" + check.text + "`";
  } else {
    return;
  }
  if (!ending.error_output.empty()) {
    message += "\nits standard error:\n" + ending.error_output;
    if (message.back() == '\n') {
      message.pop_back();
    }
  }
  fail_truth(check.kind, message.data(), message.size(), position);
}

}  // namespace detail

}  // namespace testrun
