// The timeline document: its times, the names of its tracks and events, the escapes of case
// names, and the outcome words of results.
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reports/report_encoding.hpp"
#include "reports/trace_events.hpp"
#include "reports/trace_reporter.hpp"
#include "row_check.hpp"
#include "testrun/testrun.hpp"

namespace {

using namespace std::chrono_literals;
using testrun::CaseResult;
using testrun::TestOutcome;
using testrun::TimelineMarker;
using testrun::TimelineSlice;

// Events with known times are given to a TraceDocument that writes into a string, and the finished
// text is compared with what a reader of the timeline must find. ORIGIN is the moment the document
// counts from, so an event at ORIGIN + 5us is written as 5.000. One case pins a whole document
// character by character, while others pick slices or names out of the text. The two functions
// that turn a duration and a result into text are checked directly, without a document.
const std::chrono::steady_clock::time_point ORIGIN{1000s};

}  // namespace

TESTRUN_CASE(trace_times_are_microseconds_with_three_decimals) {
  struct Row {
    std::string label;
    std::chrono::nanoseconds since_origin;
    std::string expected;
  };
  // The fraction is padded to three digits: 1'234'005ns is 1234 whole microseconds and 5
  // nanoseconds, written 1234.005 and not 1234.5. A time before the origin is written as zero, not
  // as a negative number.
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
  // The first event of all, so the names of the process and of track 0 must come before it. A
  // global marker gets the scope "g"; the one near the end of this case, without the flag, gets
  // "t".
  document.marker({.name = "run start", .at = ORIGIN + 1ns, .global = true});
  document.slice({.name = "start-up", .begin = ORIGIN, .end = ORIGIN + 1us});
  // First use of track 1, so its name and sort index are written just before it. Track 2 has no
  // event here and gets no such lines.
  document.slice({.name = "a_first",
                  .track = 1,
                  .begin = ORIGIN + 1us,
                  .end = ORIGIN + 5us,
                  .outcome = "failed"});
  // The name needs escapes for the quotation mark and the line feed. Tries are given here and
  // appear as a member of args; the slices that leave them out have no such member.
  document.slice({.name = "quote\" and\nbreak",
                  .track = 3,
                  .begin = ORIGIN + 2us,
                  .end = ORIGIN + 3us,
                  .outcome = "failed",
                  .tries = 3});
  // Begins at the moment a_first ends on the same track, so its start moves to 5.001 while its end
  // stays at 6.000, which leaves a duration of 0.999. Track 1 is already named, so no naming lines
  // are repeated.
  document.slice({.name = "b_second",
                  .track = 1,
                  .begin = ORIGIN + 5us,
                  .end = ORIGIN + 6us,
                  .outcome = "ok"});
  // With no track given it lands on track 0. Start-up ended there at 1.000, so the start at 4.000
  // is kept as given.
  document.slice({.name = "skipped_one",
                  .begin = ORIGIN + 4us,
                  .end = ORIGIN + 4us,
                  .outcome = "ignored",
                  .ran = false});
  document.marker(
      {.name = "running for over 60 seconds", .at = ORIGIN + 61s, .case_name = "b_second"});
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
      "{\"name\":\"b_second\",\"ph\":\"X\",\"pid\":42,\"tid\":1,\"ts\":5.001,\"dur\":0.999,"
      "\"args\":{\"outcome\":\"ok\"}},\n"
      "{\"name\":\"skipped_one\",\"ph\":\"X\",\"pid\":42,\"tid\":0,\"ts\":4.000,\"dur\":0.000,"
      "\"args\":{\"outcome\":\"ignored\",\"ran\":false}},\n"
      "{\"name\":\"running for over 60 seconds\",\"ph\":\"i\",\"pid\":42,\"tid\":0,"
      "\"ts\":61000000.000,\"s\":\"t\",\"args\":{\"case\":\"b_second\"}}\n"
      "],\"displayTimeUnit\":\"ms\"}\n";
  check_row("document", out.text(), expected);
}

namespace {

// The value of a member of one line of the document, as written ("1.000", "3").
std::string member_text(const std::string& line, const std::string& key) {
  // The quotation marks and the colon belong to the search, so "ts" can't match inside a longer
  // word.
  const std::size_t at = line.find("\"" + key + "\":");
  if (at == std::string::npos) {
    return {};
  }
  // Skips the key, its two quotation marks and the colon: for "ts" that is 2 + 3 characters. The
  // value runs up to the next comma or brace, which fits plain numbers but would cut a quoted text
  // that holds either.
  const std::size_t begin = at + key.size() + 3;
  return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

}  // namespace

// Readers read each time as a double and find a slice's end as ts + dur; a slice that begins
// where the one before it on its track ends, or at a sum that rounds past that, they nest in
// it. A track's slices are written a unit of the document (a nanosecond) apart at least, where
// the given times touch or overlap; others are written as given.
TESTRUN_CASE(trace_slices_of_a_track_never_touch_as_readers_add_their_times) {
  struct Row {
    std::string label;
    std::vector<TimelineSlice> slices;
    std::vector<std::string> expected;  // "ts dur" of each slice, as written
  };
  // Takes offsets from ORIGIN. A slice on the runner's track is marked as not run, as for a case
  // that no thread ran.
  const auto on = [](std::size_t track, std::chrono::nanoseconds begin,
                     std::chrono::nanoseconds end) {
    return TimelineSlice{.name = "a_case",
                         .track = track,
                         .begin = ORIGIN + begin,
                         .end = ORIGIN + end,
                         .outcome = "ok",
                         .ran = track != testrun::RUNNER_TRACK};
  };
  // A step of the runner has neither track nor outcome, so it falls on track 0.
  const auto step = [](std::chrono::nanoseconds begin, std::chrono::nanoseconds end) {
    return TimelineSlice{.name = "a step", .begin = ORIGIN + begin, .end = ORIGIN + end};
  };
  // A start that moves takes its time from the duration, so the end stays: 453.707 to 455.339
  // becomes 453.708 with 1.631. Where the moved start passes the given end, the duration is zero:
  // 3us to 4us after an end at 5.000 gives "5.001 0.000". The last row shows that tracks are kept
  // apart, and that a start 2 ns after the last end is left alone.
  const std::vector<Row> rows{
      {"back to back on a worker",
       {on(1, 1us, 5us), on(1, 5us, 6us)},
       {"1.000 4.000", "5.001 0.999"}},
      {"back to back where the reader's sum rounds up",
       {on(1, 393'708ns, 453'707ns), on(1, 453'707ns, 455'339ns)},
       {"393.708 59.999", "453.708 1.631"}},
      {"back to back an hour in",
       {on(2, 1h + 393'708ns, 1h + 453'707ns), on(2, 1h + 453'707ns, 1h + 455'339ns)},
       {"3600000393.708 59.999", "3600000453.708 1.631"}},
      {"a case of no length, then one at the same moment",
       {on(1, 5us, 5us), on(1, 5us, 7us)},
       {"5.000 0.000", "5.001 1.999"}},
      {"cases no thread ran, reported at one moment",
       {on(0, 4us, 4us), on(0, 4us, 4us), on(0, 4us, 4us)},
       {"4.000 0.000", "4.001 0.000", "4.002 0.000"}},
      {"the runner's steps", {step(0us, 1us), step(1us, 2us)}, {"0.000 1.000", "1.001 0.999"}},
      {"a slice given as beginning before the last one ended",
       {on(1, 1us, 5us), on(1, 3us, 4us)},
       {"1.000 4.000", "5.001 0.000"}},
      {"apart on a track, and at one moment on two tracks",
       {on(1, 1us, 5us), on(2, 5us, 6us), on(1, 5'002ns, 8us)},
       {"1.000 4.000", "5.000 1.000", "5.002 2.998"}},
  };
  for (const Row& row : rows) {
    // A fresh document for each row, so the track ends of one row can't shift the slices of the
    // next.
    testrun::StringOutput out;
    testrun::TraceDocument document(ORIGIN, 1, out);
    for (const TimelineSlice& slice : row.slices) {
      document.slice(slice);
    }
    document.finish();
    std::vector<std::string> written;
    std::map<std::string, double> track_ends;  // where each track's last slice ends, read back
    std::istringstream lines(out.text());
    for (std::string line; std::getline(lines, line);) {
      // Keeps the slices and passes over the lines that name the process and tracks. This relies
      // on the document writing one event to a line.
      if (line.find("\"ph\":\"X\"") == std::string::npos) {
        continue;
      }
      const std::string ts = member_text(line, "ts");
      const std::string dur = member_text(line, "dur");
      written.push_back(ts + " " + dur);
      const double begin = std::strtod(ts.c_str(), nullptr);
      const std::string track = member_text(line, "tid");
      // The first slice of a track has nothing before it. Without this test the map would supply
      // 0.0, and a slice at 0.000 would fail the strict comparison.
      if (track_ends.contains(track)) {
        check_row(row.label + ": " + ts + " begins after the last slice of its track ends",
                  track_ends[track] < begin, true);
      }
      // Added as doubles from the written texts, as a reader does, and not taken from the given
      // end; otherwise a sum that rounds up would go unnoticed.
      track_ends[track] = begin + std::strtod(dur.c_str(), nullptr);
    }
    check_row(row.label, written, row.expected);
  }
}

// Names are looked at eight bytes at a time, the last look ending at the last byte (over bytes
// looked at before), and names under eight bytes one by one: a byte that needs an escape is
// found at either end of a word, in the last look only, and beside bytes that borrow.
TESTRUN_CASE(trace_names_are_escaped_wherever_the_byte_stands) {
  struct Row {
    std::string label;
    std::string name;
  };
  // In the nine bytes of abcdefgh and a quotation mark, the first look covers bytes 0 to 7 and the
  // last one bytes 1 to 8, so just the last one meets the mark. The literal with the delete is
  // split because "ef" would otherwise be read as more hex digits. The name with a zero byte is
  // given its length, since it would otherwise end after "abcd".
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
    // The expected escapes come from json_string_body, so the case checks that both agree. The
    // closing quotation mark and comma make the match cover the whole name, which matters most for
    // the empty one.
    const std::string expected = "{\"name\":\"" + testrun::json_string_body(row.name) + "\",";
    check_row(row.label, out.text().find(expected) != std::string::npos, true);
  }
}

TESTRUN_CASE(trace_outcome_tells_each_way_a_case_ends) {
  struct Row {
    std::string label;
    TestOutcome outcome;
    bool timed_out;
    std::string expected;
  };
  // FailedWithMessage stands here twice: the timed_out flag alone decides between "failed" and the
  // text about the time limit.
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
    const CaseResult result{.outcome = row.outcome, .timed_out = row.timed_out};
    check_row(row.label, std::string(testrun::trace_outcome(result)), row.expected);
  }
}
