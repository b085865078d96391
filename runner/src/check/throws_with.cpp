/*
 * Supports checks on the message an expression throws. current_thrown_message extracts the text
 * for the caller to judge, and the two fail_ functions report a message that does not fit or a
 * missing exception, both through fail_truth.
 */
#include "testrun/throws_with.hpp"

#include <exception>
#include <string>

#include "check/skip_case.hpp"
#include "check/thrown_value.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun::detail {

namespace {

std::string expected_message(const char* expression, bool wanted_text, DebugValue wanted) {
  return "`" + std::string(expression) + "` should throw with " +
         (wanted_text ? "the message " : "a message that satisfies ") + render_debug(wanted);
}

// fail_truth writes "assertion failed: " before the text and the context after it, as every
// check's message has them.
void report(CheckKind kind, const std::string& text, const SourcePosition& position) {
  fail_truth(kind, text.data(), text.size(), position);
}

}  // namespace

// Call it inside a handler. False means that the exception carries no text, and message is then
// left as it was.
bool current_thrown_message(TextSpan& message) {
  try {
    throw;
  } catch (const CheckFailure&) {
    throw;
  } catch (const SkipCase&) {
    throw;
  } catch (const std::exception& error) {
    message = text_span(error.what());
  } catch (const std::string& text) {
    // The span points into the exception's own string, so it must not be used once the exception
    // is gone. Taking the size from the string keeps any null characters within it.
    message = TextSpan{text.c_str(), text.size()};
  } catch (const char* text) {
    // A thrown null pointer holds no text.
    if (text == nullptr) {
      return false;
    }
    message = text_span(text);
  } catch (...) {
    return false;
  }
  return true;
}

// Must run while the exception is still being handled, because describe_current_exception throws
// it again to name it.
void fail_thrown_message(CheckKind kind, const char* expression, bool wanted_text,
                         DebugValue wanted, const SourcePosition& position) {
  report(kind,
         expected_message(expression, wanted_text, wanted) + ", but it threw " +
             describe_current_exception(),
         position);
}

void fail_nothing_thrown_with(CheckKind kind, const char* expression, bool wanted_text,
                              DebugValue wanted, const SourcePosition& position) {
  report(kind, expected_message(expression, wanted_text, wanted) + ", but nothing was thrown",
         position);
}

}  // namespace testrun::detail
