// Checks of what a thrown value says, brought in by testrun/check.hpp:
//
//   TESTRUN_ASSERT_THROWS_WITH(parse("x"), "bad digit 'x'");            // the message equals
//   TESTRUN_EXPECT_THROWS_WITH(load(path), testrun::contains("denied")); // a predicate holds
//
// The statement must throw a value of any type, whose message is the what() text of a
// std::exception, or the text of a thrown std::string or C string; a predicate (any callable,
// see testrun/predicates.hpp) is given that message as a C string. A value with no message (a
// thrown int, a class of the program's own) fails the check, as does a statement that throws
// nothing:
//
//   assertion failed: `parse("x")` should throw with the message "bad digit 'x'", but it threw
//     `std::invalid_argument` with what() "bad digit 'y'"                (one line in the message)
//   assertion failed: `load(path)` should throw with a message that satisfies contains("denied"),
//     but it threw `int` with the value 13
//   assertion failed: `parse("7")` should throw with the message "bad digit 'x'", but nothing was
//     thrown
//
// A failed check inside the statement ends the case as that check, unchanged.
#pragma once

#include <cstddef>

#include "testrun/debug_form.hpp"
#include "testrun/detail/predicates.hpp"
#include "testrun/expression_check.hpp"
#include "testrun/source_position.hpp"

namespace testrun::detail {

// Call it inside a handler: sets message to the message of the value being handled (which
// holds its characters while it is handled, a terminating zero after them) and returns true,
// or returns false for a value with none. A failed check or a skip is thrown on unchanged.
bool current_thrown_message(TextSpan& message);

// Report a failed throws-with check: wanted is the text or the predicate's description. The
// first is called inside the handler of what the statement threw.
void fail_thrown_message(CheckKind kind, const char* expression, bool wanted_text,
                         DebugValue wanted, const SourcePosition& position);
void fail_nothing_thrown_with(CheckKind kind, const char* expression, bool wanted_text,
                              DebugValue wanted, const SourcePosition& position);

template <typename Wanted>
bool message_satisfies(TextSpan message, const Wanted& wanted) {
  if constexpr (text_like<Wanted>) {
    const TextSpan text = text_span(wanted);
    return text.length == message.length && same_characters(text.data, message.data, text.length);
  } else {
    return static_cast<bool>(wanted(message.data));
  }
}

template <typename Wanted>
DebugValue wanted_message(const Wanted& wanted, const char* written) {
  if constexpr (text_like<Wanted>) {
    return debug_value(wanted);
  } else {
    return predicate_description(wanted, written);
  }
}

template <CheckKind Kind, typename Body, typename Wanted>
void check_throws_with(const Body& body, const char* expression, const Wanted& wanted,
                       const char* written, const SourcePosition& position) {
  try {
    body();
  } catch (...) {
    TextSpan message{"", 0};
    if (current_thrown_message(message) && message_satisfies(message, wanted)) {
      return;
    }
    fail_thrown_message(Kind, expression, text_like<Wanted>, wanted_message(wanted, written),
                        position);
    return;
  }
  fail_nothing_thrown_with(Kind, expression, text_like<Wanted>, wanted_message(wanted, written),
                           position);
}

}  // namespace testrun::detail

// The text or predicate may hold commas (a lambda's captures), so it is everything after the
// statement.
#define TESTRUN_ASSERT_THROWS_WITH(expression, ...)                                     \
  ::testrun::detail::check_throws_with<::testrun::detail::CheckKind::assertion>(        \
      [&] { static_cast<void>(expression); }, #expression, (__VA_ARGS__), #__VA_ARGS__, \
      ::testrun::SourcePosition::current())
#define TESTRUN_EXPECT_THROWS_WITH(expression, ...)                                     \
  ::testrun::detail::check_throws_with<::testrun::detail::CheckKind::expectation>(      \
      [&] { static_cast<void>(expression); }, #expression, (__VA_ARGS__), #__VA_ARGS__, \
      ::testrun::SourcePosition::current())
