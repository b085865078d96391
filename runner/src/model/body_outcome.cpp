/*
 * Tells whether a body failed, which a skipped one did not, and words its report: a failure
 * without text gets a sentence built around the thrown type, any other end its text unchanged.
 */
#include "model/body_outcome.hpp"

namespace testrun {

bool body_failed(const BodyOutcome& outcome) {
  return outcome.end == BodyEnd::failed || outcome.end == BodyEnd::failed_without_text;
}

std::string report_message(const BodyOutcome& outcome) {
  if (outcome.end == BodyEnd::failed_without_text) {
    if (outcome.thrown_value.has_value()) {
      return "the test threw `" + outcome.text + "` with the value " + *outcome.thrown_value;
    }
    return "the test threw a value of type `" + outcome.text + "`, which carries no text";
  }
  return outcome.text;
}

}  // namespace testrun
