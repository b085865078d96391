/*
 * Both functions throw the current exception again and let the order of the handlers classify it,
 * one into a body's outcome, the other into a sentence for a crash. The runner's own types and
 * std::bad_alloc come before std::exception, and the last handler takes whatever is left.
 */
#include "run/thrown_outcome.hpp"

#include <exception>
#include <new>
#include <optional>

#include "check/skip_case.hpp"
#include "check/thrown_value.hpp"
#include "run/memory_set_aside.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun {

BodyOutcome outcome_of_thrown_value(const TestDescriptor& test) {
  // The test's own position stands unless a failed check brings a better one.
  BodyOutcome outcome{.position =
                          ReportPosition{test.source_path, test.start_line, test.start_col}};
  try {
    // Needs an exception being handled: without one, a bare throw calls std::terminate.
    throw;
  } catch (const CheckFailure& failure) {
    outcome.end = BodyEnd::failed;
    outcome.text = failure.message;
    outcome.position = report_position(failure.position);
  } catch (const detail::SkipCase& skip) {
    outcome.end = BodyEnd::skipped;
    outcome.text = skip.reason;
  } catch (const std::bad_alloc& error) {
    // A case that took every byte and kept it would leave the runner none for the reports that
    // follow, not only for this failure's: the memory set aside goes back before any is needed.
    give_back_memory_set_aside();
    outcome.end = BodyEnd::failed;
    outcome.text = error.what();
  } catch (const std::exception& error) {
    outcome.end = BodyEnd::failed;
    outcome.text = error.what();
  } catch (...) {
    outcome.end = BodyEnd::failed_without_text;
    // A value that can be read gives its type as the text and itself as thrown_value; otherwise
    // the text is the type alone.
    if (std::optional<PlainValue> plain = plain_thrown_value()) {
      outcome.text = std::move(plain->type);
      outcome.thrown_value = std::move(plain->value);
    } else {
      outcome.text = current_exception_type();
    }
  }
  return outcome;
}

std::string terminate_description() {
  std::string text = "std::terminate called";
  const std::exception_ptr current = std::current_exception();
  // std::terminate can be called with no exception at all, as when a joinable std::thread is
  // destroyed, and rethrowing a null pointer is undefined.
  if (!current) {
    return text;
  }
  try {
    std::rethrow_exception(current);
  } catch (const CheckFailure& failure) {
    text += " after a failed check at " +
            failed_checks_text({FailedCheck{report_position(failure.position), failure.message}});
  } catch (const detail::SkipCase& skip) {
    // An exception that leaves a std::thread's function calls std::terminate, which is how a skip
    // on another thread gets here.
    text += " after testrun::skip(" + quoted(skip.reason) +
            "), which skips a test only from the test's own thread";
  } catch (const std::exception& error) {
    text += " after an uncaught exception: ";
    text += error.what();
  } catch (...) {
    text += " after an uncaught exception of type " + describe_current_exception();
  }
  return text;
}

}  // namespace testrun
