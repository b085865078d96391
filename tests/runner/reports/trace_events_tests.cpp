// The timeline document: its times, the names of its tracks and events, the escapes of case
// names, and the outcome words of results.
#include <chrono>
#include <string>
#include <vector>

#include "reports/report_encoding.hpp"
#include "reports/trace_events.hpp"
#include "reports/trace_reporter.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using namespace std::chrono_literals;
using testrun::CompletedTest;
using testrun::TestOutcome;
using testrun::TimelineMarker;
using testrun::TimelineSlice;

// Far from the clock's zero, so that a time written without subtracting the origin would be off by
// 1000 s and show up in the comparison.
const std::chrono::steady_clock::time_point ORIGIN{1000s};

}  // namespace

TESTRUN_CASE(trace_times_are_microseconds_with_three_decimals) {
  struct Row {
    std::string label;
    // Nanoseconds become the three decimals, padded with zeros: 1'234'005ns is 1234 whole
    // microseconds and 5 ns, written 1234.005. A time before the origin is written as 0.000 rather
    // than as a negative number.
    std::chrono::nanoseconds since_origin;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"the origin", 0ns, "0.000"},      {"below a microsecond", 7ns, "0.007"},
      {"a microsecond", 1us, "1.000"},   {"zeros inside the fraction", 1'234'005ns, "1234.005"},
      {"an hour", 1h, "3600000000.000"}, {"before the origin", -5us, "0.000"},
  };
  for (const Row& row : rows) {
    check_row(row.label, testrun::trace_microseconds(row.since_origin), row.expected);
  }
}

TESTRUN_CASE(trace_document_names_each_track_before_its_first_event) {
  testrun::StringOutput out;
  testrun::TraceDocument document(ORIGIN, 42, out);
  // One nanosecond after the origin is written as 0.001. The start-up slice below begins earlier,
  // at 0.000, yet follows in the document: events keep the order of the calls and are not sorted
  // by time. A global marker has the scope "g", the other marker below "t".
  document.marker({.name = "run start", .at = ORIGIN + 1ns, .global = true});
  document.slice({.name = "start-up", .begin = ORIGIN, .end = ORIGIN + 1us});
  // The first event on track 1, so the track's name and sort index are written just before it. The
  // slice b_second uses the same track later and does not repeat them. The length is the end minus
  // the begin: 5 us less 1 us gives 4.000.
  document.slice({.name = "a_first",
                  .track = 1,
                  .begin = ORIGIN + 1us,
                  .end = ORIGIN + 5us,
                  .outcome = "failed"});
  // Track 2 has no events and gets no name; "worker 3" comes from the track's number, not from a
  // count of tracks seen. The name's quotation mark and line feed must come out escaped, and tries
  // is written here because it is set to 3, while the other slices leave it out.
  document.slice({.name = "quote\" and\nbreak",
                  .track = 3,
                  .begin = ORIGIN + 2us,
                  .end = ORIGIN + 3us,
                  .outcome = "failed",
                  .tries = 3});
  document.slice({.name = "b_second",
                  .track = 1,
                  .begin = ORIGIN + 5us,
                  .end = ORIGIN + 6us,
                  .outcome = "ok"});
  // With no track given, the slice lands on track 0, the runner's. It begins and ends at the same
  // moment, so its length is 0.000, and "ran" appears in its arguments because it is false; the
  // slices that did run carry no such entry.
  document.slice({.name = "skipped_one",
                  .begin = ORIGIN + 4us,
                  .end = ORIGIN + 4us,
                  .outcome = "ignored",
                  .ran = false});
  document.marker(
      {.name = "running for over 60 seconds", .at = ORIGIN + 61s, .case_name = "b_second"});
  // The text is compared after this call, when the closing bracket and the time unit are expected
  // too. The last event has no comma after it.
  document.finish();
  const std::string expected =
      "{\"traceEvents\":[\n"
      "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":42,\"tid\":0,"
      "\"args\":{\"name\":\"test run\"}},\n"
      "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":42,\"tid\":0,\"args\":{\"name\":\"runner\"}},"
      "\n"
      "{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":42,\"tid\":0,"
      "\"args\":{\"sort_index\":0}},\n"
      "{\"name\":\"run start\",\"ph\":\"i\",\"pid\":42,\"tid\":0,\"ts\":0.001,\"s\":\"g\"},\n"
      "{\"name\":\"start-up\",\"ph\":\"X\",\"pid\":42,\"tid\":0,\"ts\":0.000,\"dur\":1.000},\n"
      "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":42,\"tid\":1,"
      "\"args\":{\"name\":\"worker 1\"}},\n"
      "{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":42,\"tid\":1,"
      "\"args\":{\"sort_index\":1}},\n"
      "{\"name\":\"a_first\",\"ph\":\"X\",\"pid\":42,\"tid\":1,\"ts\":1.000,\"dur\":4.000,"
      "\"args\":{\"outcome\":\"failed\"}},\n"
      "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":42,\"tid\":3,"
      "\"args\":{\"name\":\"worker 3\"}},\n"
      "{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":42,\"tid\":3,"
      "\"args\":{\"sort_index\":3}},\n"
      "{\"name\":\"quote\\\" and\\nbreak\",\"ph\":\"X\",\"pid\":42,\"tid\":3,\"ts\":2.000,"
      "\"dur\":1.000,\"args\":{\"outcome\":\"failed\",\"tries\":3}},\n"
      "{\"name\":\"b_second\",\"ph\":\"X\",\"pid\":42,\"tid\":1,\"ts\":5.000,\"dur\":1.000,"
      "\"args\":{\"outcome\":\"ok\"}},\n"
      "{\"name\":\"skipped_one\",\"ph\":\"X\",\"pid\":42,\"tid\":0,\"ts\":4.000,\"dur\":0.000,"
      "\"args\":{\"outcome\":\"ignored\",\"ran\":false}},\n"
      "{\"name\":\"running for over 60 seconds\",\"ph\":\"i\",\"pid\":42,\"tid\":0,"
      "\"ts\":61000000.000,\"s\":\"t\",\"args\":{\"case\":\"b_second\"}}\n"
      "],\"displayTimeUnit\":\"ms\"}\n";
  check_row("document", out.text(), expected);
}

// Names are looked at eight bytes at a time, the last look ending at the last byte (over bytes
// looked at before), and names under eight bytes one by one: a byte that needs an escape is
// found at either end of a word, in the last look only, and beside bytes that borrow.
TESTRUN_CASE(trace_names_are_escaped_wherever_the_byte_stands) {
  struct Row {
    std::string label;
    std::string name;
  };
  // The nine bytes of "abcdefgh\"" show the last look at work: the first look covers bytes 0 to 7,
  // the last one bytes 1 to 8, and the quotation mark is byte 8. The delete's literal is split
  // because "e" and "f" are hexadecimal digits and would otherwise join the escape. The zero
  // byte's row passes its length, since a string built from the bare literal would stop at the
  // zero.
  const std::vector<Row> rows{
      {"plain, two words and a rest", "abcdefgh_ijklmnop_qr"},
      {"a quotation mark first", "\"bcdefgh_ijklmnop"},
      {"a backslash last in a word", "abcdefg\\_ijklmnop"},
      {"a line feed first in the second word", "abcdefgh\n_jklmnop"},
      {"a control byte in the rest", "abcdefgh_ijklmnop\x01"},
      {"a quotation mark in the last look only", "abcdefgh\""},
      {"exactly two words", "abcdefgh_ijklmno"},
      {"exactly one word, a backslash last", "abcdefg\\"},
      {"a delete",
       "abc\x7F"
       "efgh"},
      {"a byte beyond ASCII", "caf\xC3\xA9_and_more"},
      {"a zero byte", std::string("abcd\0fgh", 8)},
      {"bytes just above the limits", "!!!!!!!! ~~~~~~~~"},
      {"short", "a\"b"},
      {"empty", ""},
  };
  for (const Row& row : rows) {
    testrun::StringOutput out;
    testrun::TraceDocument document(ORIGIN, 1, out);
    document.slice({.name = row.name, .track = 1, .outcome = "ok"});
    document.finish();
    // The expected name comes from json_string_body, so the two ways of escaping must agree. The
    // quotation mark and comma after it make the match cover the whole name, not just its
    // beginning.
    const std::string expected = "{\"name\":\"" + testrun::json_string_body(row.name) + "\",";
    check_row(row.label, out.text().find(expected) != std::string::npos, true);
  }
}

TESTRUN_CASE(trace_outcome_tells_each_way_a_case_ends) {
  struct Row {
    std::string label;
    TestOutcome outcome;
    // The outcome alone does not decide the word: FailedWithMessage gives "failed" without this
    // flag and "stopped at its time limit" with it. TimeLimitExceeded is a separate case, "too
    // slow", with the flag unset.
    bool timed_out;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"passed", TestOutcome::Ok, false, "ok"},
      {"failed", TestOutcome::Failed, false, "failed"},
      {"failed with a message", TestOutcome::FailedWithMessage, false, "failed"},
      {"stopped past its limit", TestOutcome::FailedWithMessage, true, "stopped at its time limit"},
      {"past its critical time", TestOutcome::TimeLimitExceeded, false, "too slow"},
      {"ignored", TestOutcome::Ignored, false, "ignored"},
      {"skipped itself", TestOutcome::Skipped, false, "skipped"},
  };
  for (const Row& row : rows) {
    const CompletedTest result{.outcome = row.outcome, .timed_out = row.timed_out};
    check_row(row.label, std::string(testrun::trace_outcome(result)), row.expected);
  }
}
