/*
 * Turns failed checks into messages and then either ends the case or lets it go on. Most of the
 * fail_ functions only build their text and hand it to report_failure, which adds the context and
 * chooses between the thread's sink and a throw. fail_check and fail_index bypass that choice and
 * always throw. The functions that report an unwanted exception must be called inside a handler,
 * because they learn what was thrown by throwing it again.
 */
#include "testrun/check.hpp"

#include <string>
#include <utility>

#include "check/context.hpp"
#include "check/failure_sink.hpp"
#include "check/skip_case.hpp"
#include "check/thrown_value.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/testrun.hpp"

namespace testrun {

namespace {

// The value being handled, named; a failed check or a skip goes on unchanged, as what ends the
// case.
std::string describe_thrown_value() {
  try {
    throw;
  } catch (const CheckFailure&) {
    throw;
  } catch (const detail::SkipCase&) {
    throw;
  } catch (...) {
    return describe_current_exception();
  }
}

// An assertion ends the case by throwing, except while a fixture is torn down, where a throw
// would leave a destructor; there, and for an expectation, the case's sink takes the failure
// and the check returns. With no sink (a thread that runs no case) every check throws.
void report_failure(detail::CheckKind kind, std::string message, const SourcePosition& position) {
  // The context goes in before the choice below, so the sink and a thrown CheckFailure carry the
  // same text.
  message += context_text();
  FailureSink* sink = current_failure_sink();
  // An assertion in a case's body finds tearing_down false and goes on to the throw; the same
  // assertion during tear-down is handed to the sink and returns to its caller.
  if (sink != nullptr && (kind == detail::CheckKind::expectation || sink->tearing_down)) {
    sink->check_failed(std::move(message), position);
    return;
  }
  throw CheckFailure{std::move(message), position};
}

}  // namespace

// Adds the context itself because it does not pass through report_failure. Callers can rely on it
// not returning, even during tear-down.
void fail_check(std::string message, const SourcePosition& position) {
  message += context_text();
  throw CheckFailure{std::move(message), position};
}

void fail_check(const char* message, const SourcePosition& position) {
  fail_check(std::string(message), position);
}

namespace detail {

namespace {

// The value lines of a failed comparison.
std::string value_lines(DebugValue left, DebugValue right) {
  return "\n  left: " + render_debug(left) + "\n right: " + render_debug(right);
}

// Two char pointers' value lines: a null pointer shows as null already, and an address beside
// it would say the same again.
std::string address_lines(DebugValue left, const void* left_address, DebugValue right,
                          const void* right_address) {
  // Two pointers to equal text would show the same value twice; the address after each tells them
  // apart.
  const auto with_address = [](DebugValue text, const void* address) {
    return address == nullptr ? render_debug(text)
                              : render_debug(text) + " at " + debug_repr(address);
  };
  return "\n  left: " + with_address(left, left_address) +
         "\n right: " + with_address(right, right_address) +
         "\nboth are char pointers: their addresses are compared";
}

std::string relation_head(const char* relation) {
  return "assertion `left " + std::string(relation) + " right` failed";
}

}  // namespace

void fail_relation(CheckKind kind, const char* relation, DebugValue left, DebugValue right,
                   const SourcePosition& position) {
  report_failure(kind, relation_head(relation) + value_lines(left, right), position);
}

void fail_address_relation(CheckKind kind, const char* relation, DebugValue left,
                           const void* left_address, DebugValue right, const void* right_address,
                           const SourcePosition& position) {
  report_failure(kind,
                 relation_head(relation) + address_lines(left, left_address, right, right_address),
                 position);
}

void fail_comparison(CheckKind kind, const char* expression, DebugValue left, DebugValue right,
                     const SourcePosition& position) {
  report_failure(kind, "assertion failed: " + std::string(expression) + value_lines(left, right),
                 position);
}

void fail_address_comparison(CheckKind kind, const char* expression, DebugValue left,
                             const void* left_address, DebugValue right, const void* right_address,
                             const SourcePosition& position) {
  report_failure(kind,
                 "assertion failed: " + std::string(expression) +
                     address_lines(left, left_address, right, right_address),
                 position);
}

// The labels are padded to one width so that the three colons line up in the message.
void fail_near(CheckKind kind, DebugValue left, DebugValue right, DebugValue tolerance,
               const SourcePosition& position) {
  report_failure(
      kind,
      "assertion `|left - right| <= tolerance` failed\n      left: " + render_debug(left) +
          "\n     right: " + render_debug(right) + "\n tolerance: " + render_debug(tolerance),
      position);
}

// The text comes with its length and need not end in a null character, so a caller can pass the
// data and size of a message built at run time.
void fail_truth(CheckKind kind, const char* text, std::size_t length,
                const SourcePosition& position) {
  report_failure(kind, "assertion failed: " + std::string(text, length), position);
}

void fail_predicate(CheckKind kind, DebugValue value, DebugValue predicate,
                    const SourcePosition& position) {
  report_failure(kind,
                 "assertion `predicate(value)` failed\n     value: " + render_debug(value) +
                     "\n predicate: " + render_debug(predicate),
                 position);
}

// It takes no CheckKind, since no kind of check may go on to an element that does not exist, such
// as index 3 where the len is 3.
void fail_index(std::size_t length, std::size_t index, const SourcePosition& position) {
  fail_check("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
                 std::to_string(index),
             position);
}

void fail_unexpected_throw(CheckKind kind, const char* expression, const char* expected_type,
                           const SourcePosition& position) {
  // Comes before the report because a CheckFailure or SkipCase leaves the function here: a check
  // that failed inside the expression is not reported again as an exception of the wrong type.
  const std::string thrown = describe_thrown_value();
  report_failure(kind,
                 "assertion failed: `" + std::string(expression) + "` should throw `" +
                     std::string(expected_type) + "`, but it threw " + thrown,
                 position);
}

void fail_nothing_thrown(CheckKind kind, const char* expression, const char* expected_type,
                         const SourcePosition& position) {
  report_failure(kind,
                 "assertion failed: `" + std::string(expression) + "` should throw `" +
                     std::string(expected_type) + "`, but nothing was thrown",
                 position);
}

void fail_thrown(CheckKind kind, const char* expression, const SourcePosition& position) {
  // As in fail_unexpected_throw, a failed check or a skip inside the expression leaves here,
  // before report_failure is reached.
  const std::string thrown = describe_thrown_value();
  report_failure(kind,
                 "assertion failed: `" + std::string(expression) +
                     "` should not throw, but it threw " + thrown,
                 position);
}

void skip_case(const char* reason, std::size_t length) {
  // The reason is copied into the exception, so it outlives the caller's buffer while the stack
  // unwinds.
  throw SkipCase{std::string(reason, length)};
}

}  // namespace detail

}  // namespace testrun
