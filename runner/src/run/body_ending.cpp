#include "run/body_ending.hpp"

#include <exception>
#include <new>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include "check/skip_case.hpp"
#include "check/type_name.hpp"
#include "run/memory_set_aside.hpp"
#include "testrun/check_failure.hpp"

namespace testrun {

namespace {

// The type of the exception being handled, for a thrown value that carries no text.
std::string current_exception_type() {
#if defined(__GNUC__) || defined(__clang__)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    return type_name(*type);
  }
#endif
  return "unknown";
}

}  // namespace

BodyEnding ending_by_thrown_value(const TestDescriptor& test) {
  BodyEnding ending{.outcome = {},
                    .position = ReportPosition{test.source_path, test.start_line, test.start_col}};
  try {
    throw;
  } catch (const CheckFailure& failure) {
    ending.outcome.end = BodyEnd::failed;
    ending.outcome.text = failure.message;
    ending.position = report_position(failure.position);
  } catch (const detail::SkipCase& skip) {
    ending.outcome.end = BodyEnd::skipped;
    ending.outcome.text = skip.reason;
  } catch (const std::bad_alloc& error) {
    // A case that took every byte and kept it would leave the runner none for the reports that
    // follow, not only for this failure's: the memory set aside goes back before any is needed.
    give_back_memory_set_aside();
    ending.outcome.end = BodyEnd::failed;
    ending.outcome.text = error.what();
  } catch (const std::exception& error) {
    ending.outcome.end = BodyEnd::failed;
    ending.outcome.text = error.what();
  } catch (...) {
    ending.outcome.end = BodyEnd::failed_without_text;
    ending.outcome.text = current_exception_type();
  }
  return ending;
}

bool body_failed(const BodyOutcome& outcome) {
  return outcome.end == BodyEnd::failed || outcome.end == BodyEnd::failed_without_text;
}

std::string report_message(const BodyOutcome& outcome) {
  if (outcome.end == BodyEnd::failed_without_text) {
    return "the test threw a value of type `" + outcome.text + "`, which carries no text";
  }
  return outcome.text;
}

}  // namespace testrun
