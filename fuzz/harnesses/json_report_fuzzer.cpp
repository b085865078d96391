// Any test name, ignore message, failure message, source path and captured output through the
// JSON reporter, over every event of a listing and a run. Each line must be one strict JSON
// object with the members in the promised order, its strings must decode to the inputs after
// U+FFFD replacement, and its durations must read back as the duration given.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chunked_output.hpp"
#include "fields.hpp"
#include "oracle.hpp"
#include "reference_utf8.hpp"
#include "reports/reporter.hpp"
#include "strict_json.hpp"

namespace {

using fuzz::json::Value;

// Joins the keys in the order the object holds them, each followed by a space, the last one too;
// this is why the lists given to expect_keys end in a space.
std::string keys_of(const Value& object) {
  std::string keys;
  for (const std::string& key : object.keys) {
    keys += key + " ";
  }
  return keys;
}

// Compares names and order at once. The last parameter only labels the report and takes no part in
// the check.
void expect_keys(const Value& object, std::string_view expected, std::string_view line) {
  fuzz::expect_equal("members of the line " + std::string(line), keys_of(object), expected);
}

// The kind is checked before the text is read, since a missing member is a null pointer. The input
// goes through the same U+FFFD replacement as the reporter's output is expected to show.
void expect_string(const Value& object, std::string_view key, std::string_view input) {
  const Value* member = object.member(key);
  FUZZ_ORACLE(member != nullptr && member->kind == Value::Kind::string,
              "  member " + std::string(key));
  fuzz::expect_equal("decoded member " + std::string(key), member->text, fuzz::utf8::lossy(input));
}

// Compares the digits as written, not the value, so 18.0 would not pass for 18.
void expect_number(const Value& object, std::string_view key, std::uint64_t expected) {
  const Value* member = object.member(key);
  FUZZ_ORACLE(member != nullptr && member->kind == Value::Kind::number,
              "  member " + std::string(key));
  fuzz::expect_equal("member " + std::string(key), member->text, std::to_string(expected));
}

// A duration as seconds: the shortest decimal that reads back as the same double, without an
// exponent, without a fractional part when whole.
void expect_seconds(const Value& object, std::chrono::nanoseconds duration) {
  const Value* member = object.member("exec_time");
  FUZZ_ORACLE(member != nullptr && member->kind == Value::Kind::number, "  member exec_time");
  const std::string& text = member->text;
  // Whole seconds and the remainder are converted apart: 1,500,000,000 ns is 1 + 0.5. A count
  // above 2^53 would already be rounded if converted to double in one piece, and the comparison
  // below is exact.
  const double expected = static_cast<double>(duration.count() / 1'000'000'000) +
                          static_cast<double>(duration.count() % 1'000'000'000) / 1e9;
  FUZZ_ORACLE(text.find_first_of("eE") == std::string::npos, "  exec_time " + text);
  FUZZ_ORACLE(std::strtod(text.c_str(), nullptr) == expected,
              "  exec_time " + text + " for " + std::to_string(duration.count()) + " ns");
  // Applies to whole seconds only: 2 s must read "2", not "2.0", while 1.5 passes by the first
  // half of the condition.
  FUZZ_ORACLE(expected != std::floor(expected) || text.find('.') == std::string::npos,
              "  exec_time " + text);
}

// Reads one line as a document of its own. Anything but an object fails here, with the reader's
// error in the report, so callers may look up members straight away.
Value parse_line(std::string_view line) {
  fuzz::json::Reader reader(line);
  std::optional<Value> value = reader.read_document();
  FUZZ_ORACLE(value.has_value() && value->kind == Value::Kind::object,
              "  line " + fuzz::shown(line) + "\n  " + reader.error());
  return std::move(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FieldReader fields(data, size);
  // The order of these reads is the layout of a seed: flags, name, message, ignore message,
  // output, source path, duration. Fields that the input lacks come out empty.
  const unsigned choice = fields.choice();
  const std::string name = fields.text();
  const std::string message = fields.text();
  const std::string ignore_message = fields.text();
  const std::string output = fields.text();
  const std::string source_path = fields.text();
  std::uint64_t nanoseconds = 0;
  // Takes at most seven bytes, the first being the highest: bytes 1 and 2 give 258. The value
  // stays below 2^56, so the cast to a signed count below cannot turn negative.
  for (const char byte : fields.text().substr(0, 7)) {
    nanoseconds = (nanoseconds << 8) | static_cast<unsigned char>(byte);
  }

  constexpr testrun::TestOutcome OUTCOMES[] = {
      testrun::TestOutcome::Ok, testrun::TestOutcome::Failed,
      testrun::TestOutcome::FailedWithMessage, testrun::TestOutcome::Ignored,
      testrun::TestOutcome::TimeLimitExceeded};
  // The low three bits wrap over five outcomes, so 5, 6 and 7 mean the same as 0, 1 and 2. The
  // remaining bits of the byte are independent switches.
  const testrun::TestOutcome outcome = OUTCOMES[(choice & 7) % 5];
  const bool show_output = (choice & 8) != 0;
  const bool has_ignore_message = (choice & 16) != 0;
  const bool timed = (choice & 32) != 0;
  const std::chrono::nanoseconds duration(static_cast<std::int64_t>(nanoseconds));

  testrun::TestDescriptor descriptor{.name = name,
                                     .ignore = outcome == testrun::TestOutcome::Ignored,
                                     .source_path = source_path,
                                     .start_line = 3,
                                     .start_col = 6,
                                     .end_line = 3,
                                     .end_col = 18,
                                     .kind = testrun::TestKind::integration};
  // Set whatever the outcome is, so a case that was not ignored can carry a reason too: the
  // discovery line must show it and the result line must not.
  if (has_ignore_message) {
    descriptor.ignore_message = ignore_message;
  }
  // The flags come from one byte, so its top two bits give sizes 1 to 4. The size must not be 0,
  // or in_chunks would never advance.
  const std::size_t chunk_size = 1 + ((choice >> 6) & 7);
  testrun::CaseResult result{
      .descriptor = descriptor,
      .outcome = outcome,
      .message = message,
      .captured_output = testrun::CapturedOutput(fuzz::in_chunks(output, chunk_size))};
  if (timed) {
    result.exec_time = duration;
  }
  testrun::RunTally tally{.total = 1, .display_output = show_output};
  testrun::ListTally list_tally{.tests = 1};

  testrun::StringOutput out;
  const std::unique_ptr<testrun::Reporter> reporter = testrun::make_json_reporter(out);
  // One call per event, and each must write one line. The checks below find lines by this order: 1
  // is the discovered test, 4 the start, 5 the timeout, 6 the result and 7 the end of the run.
  reporter->discovery_start();
  reporter->test_discovered(descriptor, "test");
  reporter->discovery_finish(list_tally);
  reporter->run_start(1, std::nullopt);
  reporter->test_start(descriptor);
  reporter->test_timeout(descriptor);
  reporter->test_result(result, tally);
  tally.failed =
      outcome == testrun::TestOutcome::Ok || outcome == testrun::TestOutcome::Ignored ? 0 : 1;
  tally.elapsed = duration;
  reporter->run_finish(tally);

  std::vector<std::string_view> lines;
  std::string_view rest = out.text();
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Must come before the line is cut: without a line break, end + 1 wraps to 0, nothing is
    // removed and the loop would not end.
    FUZZ_ORACLE(end != std::string_view::npos, "  output ends without a line break");
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  // The fixed indexes used from here on rely on this count.
  FUZZ_ORACLE(lines.size() == 8, "  " + std::to_string(lines.size()) + " lines for 8 events");
  for (const std::string_view line : lines) {
    FUZZ_ORACLE(line.starts_with("{ ") && line.ends_with(" }"), "  line " + fuzz::shown(line));
  }

  const Value discovered = parse_line(lines[1]);
  expect_keys(discovered,
              "type event name ignore ignore_message source_path start_line start_col end_line "
              "end_col ",
              "discovered");
  expect_string(discovered, "name", name);
  // The member is present even when no reason was given, and is then an empty string.
  expect_string(discovered, "ignore_message", has_ignore_message ? ignore_message : "");
  expect_string(discovered, "source_path", source_path);
  fuzz::expect_equal("ignore", discovered.member("ignore")->text,
                     descriptor.ignore ? "true" : "false");
  expect_number(discovered, "end_col", 18);

  for (const std::size_t index : {std::size_t{4}, std::size_t{5}}) {
    const Value started = parse_line(lines[index]);
    expect_keys(started, "type event name ", "started or timeout");
    expect_string(started, "name", name);
  }

  const Value finished = parse_line(lines[6]);
  // Grows in the order the members must appear, each optional one adding its key beside the check
  // of its value; the whole list is compared at the end. Here the name comes before the event,
  // unlike in the start and timeout lines.
  std::string keys = "type name event ";
  if (timed) {
    keys += "exec_time ";
    expect_seconds(finished, duration);
  }
  // Every outcome but Ok reports its output, ignored and timed-out cases included; a passed case
  // does so only with show_output. Empty output gives no member.
  const bool output_reported =
      !output.empty() && (outcome != testrun::TestOutcome::Ok || show_output);
  if (output_reported) {
    keys += "stdout ";
    expect_string(finished, "stdout", output);
  }
  // A plain Failed adds no member, although the result carried a message. For an exceeded time
  // limit only the presence and place of the reason are checked, not its text.
  if (outcome == testrun::TestOutcome::FailedWithMessage) {
    keys += "message ";
    expect_string(finished, "message", message);
  } else if (outcome == testrun::TestOutcome::Ignored && has_ignore_message) {
    keys += "message ";
    expect_string(finished, "message", ignore_message);
  } else if (outcome == testrun::TestOutcome::TimeLimitExceeded) {
    keys += "reason ";
  }
  expect_keys(finished, keys, "of the result");
  expect_string(finished, "name", name);

  // These lines only have to parse as one object each; their members are not compared.
  for (const std::size_t index : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    parse_line(lines[index]);
  }
  const Value suite = parse_line(lines[7]);
  expect_keys(suite, "type event passed failed ignored measured filtered_out exec_time ",
              "of the suite");
  // Checked without regard to the timed flag, because the tally's elapsed time is always set.
  expect_seconds(suite, duration);
  return 0;
}
