#include "platform/case_damage.hpp"

#include "platform/fatal_events.hpp"

namespace testrun::platform {

std::string take_case_damage() {
  const CaseNotes notes = take_case_notes();
  std::string message;
  if (notes.kept_descriptor >= 0) {
    message = "the test closed or replaced descriptor " + std::to_string(notes.kept_descriptor) +
              ", which the test runner uses; it was kept open";
  }
  if (notes.signal_action_set) {
    const std::string_view changed = put_back_signal_actions();
    if (!changed.empty()) {
      message += message.empty() ? "" : "\n";
      message += "the test left the action of " + std::string(changed) +
                 " changed; the test runner's was put back";
    }
  }
  return message;
}

}  // namespace testrun::platform
