#include "session/continued_run.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "output/output_stream.hpp"
#include "platform/case_damage.hpp"
#include "platform/child_process.hpp"
#include "platform/native_output.hpp"
#include "recovery/continuation.hpp"
#include "recovery/guarded_run.hpp"
#include "recovery/wire_reporter.hpp"
#include "session/in_process_run.hpp"
#include "session/session_end.hpp"

namespace testrun {

namespace {

constexpr std::size_t READ_SIZE = 64 * 1024;
// A parent writes its whole order at once; a pipe that stays silent this long is not one.
constexpr unsigned ORDER_PATIENCE_MS = 10'000;

[[noreturn]] void refuse_setting() {
  end_session_with_error("error: " + std::string(CONTINUED_RUN_SETTING) +
                         " is set only by the test runner, for a process it starts itself\n");
}

std::string read_order(platform::NativeFile from_parent) {
  std::string text;
  std::string buffer(READ_SIZE, '\0');
  while (true) {
    const std::ptrdiff_t count =
        platform::read_within(from_parent, buffer.data(), buffer.size(), ORDER_PATIENCE_MS);
    if (count == 0) {
      return text;
    }
    if (count < 0) {
      refuse_setting();
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

// The cases of the order, as the selection of these options has them (an ignored case's flag
// cleared where the options clear it), in the order's order.
Selection part_of_selection(const RunOptions& options, CaseList registry,
                            const std::vector<std::string>& names) {
  Selection all = select_tests(options, registry);
  std::unordered_map<std::string_view, const TestDescriptor*> by_name;
  for (const TestDescriptor* test : all.tests) {
    by_name.emplace(test->name, test);
  }
  Selection part;
  for (const std::string& name : names) {
    const auto found = by_name.find(name);
    if (found == by_name.end()) {
      refuse_setting();
    }
    part.tests.push_back(found->second);
  }
  part.cleared = std::move(all.cleared);  // a deque's entries stay where they are
  return part;
}

// The options of a part: reports, the log file, the JUnit file, the annotations and the status
// line are the parent's; the timeline's setting stays, so that the cases' spans are recorded
// and sent.
RunOptions options_of_a_part(const RunOptions& options) {
  RunOptions part = options;
  part.status_line = false;
  part.logfile.reset();
  part.xml_output_file.reset();
  part.failure_annotations = false;
  return part;
}

}  // namespace

bool run_continued_part(const RunOptions& options, CaseList registry, std::string_view setting) {
  const std::optional<platform::ChildPipeEnds> ends = platform::pipe_ends_from_setting(setting);
  if (!ends.has_value()) {
    refuse_setting();
  }
  const std::optional<ContinuationOrder> order = decode_order(read_order(ends->from_parent));
  platform::close_file(ends->from_parent);
  if (!order.has_value()) {
    refuse_setting();
  }
  const RunOptions own_options = options_of_a_part(options);
  std::vector<std::string_view> names(order->names.begin(), order->names.end());
  auto part = std::make_shared<const Selection>(part_of_selection(options, registry, order->names));

  // The channel to the parent is the runner's: a case that closes it fails, as in one process.
  platform::guard_descriptor(static_cast<int>(ends->to_parent));
  const std::unique_ptr<OutputStream> to_parent = open_native_output(ends->to_parent);
  const std::unique_ptr<Reporter> reporter = make_wire_reporter(*to_parent, names);
  RunGuards guards{.crashes = true, .after_ending = AfterEnding::hand_back};
  guards.hand_back = [&to_parent](bool culprit_reported) {
    to_parent->write(handed_back_record(culprit_reported));
    to_parent->flush();
  };
  const std::shared_ptr<DescriptorCapture> descriptors =
      options.no_capture ? nullptr
                         : DescriptorCapture::start(DescriptorCapture::ReaderStart::on_demand);
  const CaptureStop stop_capture(descriptors.get());
  if (descriptors != nullptr) {
    guards.descriptors = descriptors;
    guards.error_output = descriptors->error_output();
  }
  return execute_ordered_run(own_options, OrderedCases{std::move(part), std::nullopt}, 0,
                             order->workers, *reporter, nullptr, nullptr,
                             guards) != RunVerdict::failed;
}

}  // namespace testrun
