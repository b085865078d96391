// The pretty and terse reporters driven directly with hand-built results and tallies: every
// row feeds a sequence of events to a fresh reporter and compares the whole text written.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_stream.hpp"
#include "reports/console_sections.hpp"
#include "reports/reporter.hpp"
#include "testrun/check_failure.hpp"
#include "testrun/debug_repr.hpp"
#include "testrun/table.hpp"

namespace {

using namespace std::chrono_literals;
using testrun::CaseResult;
using testrun::Color;
using testrun::Reporter;
using testrun::RunTally;
using testrun::TestDescriptor;
using testrun::TestKind;
using testrun::TestOutcome;
using testrun::TimeOptions;

// Records whether every byte written has also been flushed: a person watching the console
// must see each piece at once, e.g. the head of a test line while the test still runs.
class FlushTrackingOutput final : public testrun::OutputStream {
 public:
  void write(std::string_view bytes) override {
    text_.append(bytes);
    unflushed_ += bytes.size();
  }
  // A flush covers all bytes written before it, so the count restarts at 0 instead of being
  // reduced by a size.
  void flush() override { unflushed_ = 0; }
  const std::string& text() const { return text_; }
  std::size_t unflushed() const { return unflushed_; }

 private:
  std::string text_;
  std::size_t unflushed_ = 0;
};

enum class Format { pretty, terse };

std::string_view format_name(Format format) {
  return format == Format::pretty ? "pretty" : "terse";
}

// The defaults stand for a pretty reporter with one thread, no colour and no times, so a test
// names just what it varies. In drive, time_options reaches the pretty factory only.
struct ReporterSetup {
  Format format = Format::pretty;
  bool use_color = false;
  bool multithreaded = false;
  std::optional<TimeOptions> time_options = std::nullopt;
};

using Script = std::function<void(Reporter&)>;

// position is a default argument and so is evaluated anew at each call; fail_check reports the
// failure with it. Taking the position inside the body would name this helper for every failing
// row.
void expect_text(std::string_view label, const std::string& actual, const std::string& expected,
                 const testrun::SourcePosition& position = testrun::SourcePosition::current()) {
  if (actual != expected) {
    testrun::fail_check(std::string(label) + ":\n  actual: " + testrun::quoted(actual) +
                            "\nexpected: " + testrun::quoted(expected),
                        position);
  }
}

// Runs the script against a fresh reporter and returns everything it wrote; fails when the
// reporter left bytes unflushed after an event.
std::string drive(std::string_view label, const ReporterSetup& setup, const Script& script) {
  // Declared before the reporter because the reporter writes to it: locals are destroyed in
  // reverse order, so the output outlives its writer.
  FlushTrackingOutput out;
  // The terse factory takes no time options, so a setup that gives them with Format::terse has
  // them dropped here.
  std::unique_ptr<Reporter> reporter =
      setup.format == Format::pretty
          ? testrun::make_pretty_reporter(out, setup.use_color, setup.multithreaded,
                                          setup.time_options)
          : testrun::make_terse_reporter(out, setup.use_color, setup.multithreaded);
  script(*reporter);
  // Checked once, after the script's last event: the count is 0 when a flush followed the last
  // write. The case about the pretty head checks the moment between two events itself.
  if (out.unflushed() != 0) {
    testrun::fail_check(std::string(label) + ": " + std::to_string(out.unflushed()) +
                            " bytes left unflushed after " + testrun::quoted(out.text()),
                        testrun::SourcePosition::current());
  }
  return out.text();
}

// ANSI colour: 32, 31 and 33 select green, red and yellow, and 0 resets. Each call closes what it
// opens, so two coloured parts side by side are two spans: red("a") + red("b") differs from
// red("ab"), and the expected texts fix which of the two the reporter writes.
std::string green(std::string_view text) {
  return "\x1b[32m" + std::string(text) + "\x1b[0m";
}
std::string red(std::string_view text) {
  return "\x1b[31m" + std::string(text) + "\x1b[0m";
}
std::string yellow(std::string_view text) {
  return "\x1b[33m" + std::string(text) + "\x1b[0m";
}

// These descriptors have static storage, so the listing test can keep pointers to them in its
// scripts. The names sort as alpha, beta, gamma, which lets the section tests tell list order from
// sorted order.
constexpr TestDescriptor ALPHA{.name = "alpha", .source_path = {}, .kind = TestKind::integration};
constexpr TestDescriptor BETA{.name = "beta", .source_path = {}, .kind = TestKind::integration};
constexpr TestDescriptor GAMMA{.name = "gamma", .source_path = {}, .kind = TestKind::integration};
constexpr TestDescriptor SKIPPED{.name = "skipped", .ignore = true, .source_path = {}};
constexpr TestDescriptor SKIPPED_WITH_REASON{.name = "skipped_with_reason",
                                             .ignore = true,
                                             .ignore_message = "needs a network",
                                             .source_path = {}};
constexpr TestDescriptor EXPECTS_FAILURE{
    .name = "expects_failure", .source_path = {}, .should_panic = {testrun::ShouldPanicMode::yes}};
constexpr TestDescriptor EXPECTS_FAILURE_TEXT{
    .name = "expects_failure_text",
    .source_path = {},
    .should_panic = {testrun::ShouldPanicMode::yes_with_message, "boom"}};
constexpr TestDescriptor MUST_NOT_COMPILE{
    .name = "must_not_compile", .source_path = {}, .compile_fail = true};
constexpr TestDescriptor COMPILE_ONLY{.name = "compile_only", .source_path = {}, .no_run = true};
constexpr TestDescriptor COMPILE_FAIL_AND_SHOULD_PANIC{
    .name = "both_marks",
    .source_path = {},
    .should_panic = {testrun::ShouldPanicMode::yes},
    .compile_fail = true,
    .no_run = true};
// should_panic is set, but an ignored test does not run, so its line is expected without the mode.
constexpr TestDescriptor IGNORED_SHOULD_PANIC{.name = "ignored_should_panic",
                                              .ignore = true,
                                              .source_path = {},
                                              .should_panic = {testrun::ShouldPanicMode::yes}};

CaseResult completed(const TestDescriptor& test, TestOutcome outcome,
                     std::string captured_output = {}) {
  return CaseResult{.descriptor = test,
                    .outcome = outcome,
                    .message = {},
                    .exec_time = std::nullopt,
                    .captured_output = testrun::CapturedOutput(captured_output)};
}

// A result after `failed` failed tries.
CaseResult retried(const TestDescriptor& test, TestOutcome outcome, std::size_t failed) {
  CaseResult result = completed(test, outcome);
  // Only the number of failed tries matters to the text, so the entries are left at their
  // defaults. The expected total counts the last try too: 3 failed tries followed by Ok read
  // `failed 3 of 4 tries`.
  result.failed_tries.resize(failed);
  return result;
}

CaseResult timed(const TestDescriptor& test, TestOutcome outcome,
                 std::chrono::nanoseconds exec_time) {
  CaseResult result = completed(test, outcome);
  // The one difference from completed. The colour thresholds are compared with this nanosecond
  // value, not with the text rounded to milliseconds.
  result.exec_time = exec_time;
  return result;
}

// Starts and finishes one test, as the run does with one worker thread.
Script one_result(CaseResult result) {
  // The result is moved into the closure, so the script owns it and stays valid after one_result
  // has returned. An empty tally is enough because the test lines checked this way depend on the
  // result alone.
  return [result = std::move(result)](Reporter& reporter) {
    reporter.test_start(result.descriptor);
    reporter.test_result(result, RunTally{});
  };
}

// The counters of a tally; its lists are filled by the test where they matter.
struct Counts {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;
  // Empty leaves out the `finished in` part of the summary; 0ns is a time and prints as 0.00s.
  std::optional<std::chrono::nanoseconds> elapsed = std::nullopt;
  bool display_output = false;
};

// Copies the counters without checking that they add up or match a list: `{.total = 4, .failed =
// 4}` gives a tally with four failures and empty lists until the test fills them. flaky and
// not_run are also left to the test.
RunTally tally_of(const Counts& counts) {
  RunTally tally;
  tally.total = counts.total;
  tally.passed = counts.passed;
  tally.failed = counts.failed;
  tally.ignored = counts.ignored;
  tally.filtered_out = counts.filtered_out;
  tally.elapsed = counts.elapsed;
  tally.display_output = counts.display_output;
  return tally;
}

// Without an output the entry adds its name to a section's list but no `---- name stdout ----`
// block.
testrun::TallyEntry entry(const TestDescriptor& test, std::string captured_output = {}) {
  return testrun::TallyEntry{.descriptor = test,
                             .captured_output = testrun::CapturedOutput(captured_output)};
}

}  // namespace

TESTRUN_CASE(format_seconds_rounds_the_exact_count_halves_up) {
  struct Row {
    std::int64_t nanoseconds;
    int decimals;
    std::string expected;
  };
  // With 3 decimals the last digit is worth 1,000,000 ns, so 499,999 rounds down and 500,000 up;
  // with 2 it is worth 10,000,000 ns and the step lies at 5,000,000. A carry may run into the
  // whole seconds: 999,500,000 gives 1.000. With 0 decimals the point goes too. The last row is
  // the largest signed 64-bit count: adding half a unit to it in that type would overflow, so the
  // rounding must avoid that sum.
  const std::vector<Row> rows{
      {0, 3, "0.000"},
      {0, 2, "0.00"},
      {499'999, 3, "0.000"},
      {500'000, 3, "0.001"},
      {123'000'000, 3, "0.123"},
      {999'499'999, 3, "0.999"},
      {999'500'000, 3, "1.000"},
      {1'000'000'000, 3, "1.000"},
      {1'999'500'000, 3, "2.000"},
      {4'999'999, 2, "0.00"},
      {5'000'000, 2, "0.01"},
      {994'999'999, 2, "0.99"},
      {995'000'000, 2, "1.00"},
      {12'345'000'000, 2, "12.35"},
      {3'600'004'999'999, 2, "3600.00"},
      {1'500'000'000, 0, "2"},
      {1, 9, "0.000000001"},
      {9'223'372'036'854'775'807, 3, "9223372036.855"},
  };
  for (const Row& row : rows) {
    const std::string label =
        std::to_string(row.nanoseconds) + " ns with " + std::to_string(row.decimals) + " decimals";
    expect_text(label,
                testrun::format_seconds(std::chrono::nanoseconds(row.nanoseconds), row.decimals),
                row.expected);
  }
}

TESTRUN_CASE(listing_writes_entries_and_the_pretty_count_line) {
  struct Row {
    std::string label;
    Format format;
    Script script;
    std::string expected;
  };
  // The word `benchmark` comes from the kind string passed with each entry, so the descriptor
  // needs nothing to mark it as one.
  constexpr TestDescriptor BENCH{.name = "bench_sorting", .source_path = {}};
  const auto list = [](std::vector<std::pair<const TestDescriptor*, std::string_view>> entries,
                       testrun::ListTally tally) -> Script {
    // Captures by value because the script runs after the outer lambda has returned. The vector
    // holds pointers, so the descriptors must outlive the script; BENCH does, being a local of the
    // same test. The tally is taken as given and not computed from the entries, so a row has to
    // keep the two in step.
    return [entries, tally](Reporter& reporter) {
      reporter.discovery_start();
      for (const auto& [test, kind_word] : entries) {
        reporter.test_discovered(*test, kind_word);
      }
      reporter.discovery_finish(tally);
    };
  };
  // The pretty count line is set off by a blank line when entries came before it, and stands alone
  // when none did. One takes the singular, 0 and 2 the plural. The ignored count of the tally has
  // no place in the text, and the terse format ends after the entries, so an empty terse listing
  // writes nothing.
  const std::vector<Row> rows{
      {"pretty, three tests", Format::pretty,
       list({{&ALPHA, "test"}, {&BETA, "test"}, {&GAMMA, "test"}}, {.tests = 3}),
       "alpha: test\nbeta: test\ngamma: test\n\n3 tests, 0 benchmarks\n"},
      {"pretty, one test and one benchmark", Format::pretty,
       list({{&ALPHA, "test"}, {&BENCH, "benchmark"}}, {.tests = 1, .benchmarks = 1}),
       "alpha: test\nbench_sorting: benchmark\n\n1 test, 1 benchmark\n"},
      {"pretty, benchmarks only", Format::pretty,
       list({{&BENCH, "benchmark"}, {&BENCH, "benchmark"}}, {.benchmarks = 2}),
       "bench_sorting: benchmark\nbench_sorting: benchmark\n\n0 tests, 2 benchmarks\n"},
      {"pretty, ignored entries are listed like the others", Format::pretty,
       list({{&SKIPPED_WITH_REASON, "test"}}, {.tests = 1, .ignored = 1}),
       "skipped_with_reason: test\n\n1 test, 0 benchmarks\n"},
      {"pretty, nothing selected", Format::pretty, list({}, {}), "0 tests, 0 benchmarks\n"},
      {"terse, three tests", Format::terse,
       list({{&ALPHA, "test"}, {&BETA, "test"}, {&GAMMA, "test"}}, {.tests = 3}),
       "alpha: test\nbeta: test\ngamma: test\n"},
      {"terse, a benchmark", Format::terse, list({{&BENCH, "benchmark"}}, {.benchmarks = 1}),
       "bench_sorting: benchmark\n"},
      {"terse, nothing selected", Format::terse, list({}, {}), ""},
  };
  for (const Row& row : rows) {
    expect_text(row.label, drive(row.label, {.format = row.format}, row.script), row.expected);
  }
}

TESTRUN_CASE(run_header_names_the_count_and_the_seed) {
  struct Row {
    std::size_t count;
    std::optional<std::uint64_t> seed;
    std::string expected;
  };
  // A missing seed and a seed of 0 are different: the second still prints `(shuffle seed: 0)`, so
  // what decides is whether the optional holds a value. The last seed is 2^64 - 1, which would
  // come out negative from a signed conversion.
  const std::vector<Row> rows{
      {0, std::nullopt, "\nrunning 0 tests\n"},
      {1, std::nullopt, "\nrunning 1 test\n"},
      {5, std::nullopt, "\nrunning 5 tests\n"},
      {5, 42, "\nrunning 5 tests (shuffle seed: 42)\n"},
      {1, 0, "\nrunning 1 test (shuffle seed: 0)\n"},
      {2, 18'446'744'073'709'551'615u, "\nrunning 2 tests (shuffle seed: 18446744073709551615)\n"},
  };
  // The same texts are expected from all four pairings of format and colour, so the header carries
  // no colour codes and does not differ by format.
  for (const Format format : {Format::pretty, Format::terse}) {
    for (const bool use_color : {false, true}) {
      for (const Row& row : rows) {
        const std::string label = std::string(format_name(format)) + " header for " +
                                  std::to_string(row.count) +
                                  (use_color ? " with colour" : " without colour");
        const std::string text =
            drive(label, {.format = format, .use_color = use_color},
                  [&](Reporter& reporter) { reporter.run_start(row.count, row.seed); });
        expect_text(label, text, row.expected);
      }
    }
  }
}

TESTRUN_CASE(pretty_test_lines_show_word_colour_and_mode) {
  struct Row {
    std::string label;
    bool use_color;
    CaseResult result;
    std::string expected;
  };
  // The colour span covers the outcome word with its reason, as in `ignored, needs a network`, but
  // the flaky note gets a yellow span of its own after the green `ok`. That note belongs to a
  // pass: two failed tries and then a failure read plain `FAILED`. Captured output such as `boom`
  // does not appear on the line.
  const std::vector<Row> rows{
      {"ok", false, completed(ALPHA, TestOutcome::Ok), "test alpha ... ok\n"},
      {"ok in colour", true, completed(ALPHA, TestOutcome::Ok),
       "test alpha ... " + green("ok") + "\n"},
      {"ok after a failed try", false, retried(ALPHA, TestOutcome::Ok, 1),
       "test alpha ... ok (flaky: failed 1 of 2 tries)\n"},
      {"ok after failed tries in colour", true, retried(ALPHA, TestOutcome::Ok, 3),
       "test alpha ... " + green("ok") + yellow(" (flaky: failed 3 of 4 tries)") + "\n"},
      {"failed on every try", false, retried(ALPHA, TestOutcome::Failed, 2),
       "test alpha ... FAILED\n"},
      {"failed", false, completed(ALPHA, TestOutcome::Failed, "boom\n"), "test alpha ... FAILED\n"},
      {"failed in colour", true, completed(ALPHA, TestOutcome::Failed),
       "test alpha ... " + red("FAILED") + "\n"},
      {"failed with message", true, completed(ALPHA, TestOutcome::FailedWithMessage),
       "test alpha ... " + red("FAILED") + "\n"},
      {"ignored", false, completed(SKIPPED, TestOutcome::Ignored), "test skipped ... ignored\n"},
      {"ignored in colour", true, completed(SKIPPED, TestOutcome::Ignored),
       "test skipped ... " + yellow("ignored") + "\n"},
      {"ignored with message", false, completed(SKIPPED_WITH_REASON, TestOutcome::Ignored),
       "test skipped_with_reason ... ignored, needs a network\n"},
      {"ignored with message in colour", true, completed(SKIPPED_WITH_REASON, TestOutcome::Ignored),
       "test skipped_with_reason ... " + yellow("ignored, needs a network") + "\n"},
      {"time limit exceeded", false, completed(ALPHA, TestOutcome::TimeLimitExceeded),
       "test alpha ... FAILED (time limit exceeded)\n"},
      {"time limit exceeded in colour", true, completed(ALPHA, TestOutcome::TimeLimitExceeded),
       "test alpha ... " + red("FAILED (time limit exceeded)") + "\n"},
      {"should panic", false, completed(EXPECTS_FAILURE, TestOutcome::Ok),
       "test expects_failure - should panic ... ok\n"},
      {"should panic with expected text", false,
       completed(EXPECTS_FAILURE_TEXT, TestOutcome::FailedWithMessage),
       "test expects_failure_text - should panic ... FAILED\n"},
      {"compile fail", false, completed(MUST_NOT_COMPILE, TestOutcome::Ok),
       "test must_not_compile - compile fail ... ok\n"},
      {"compile", false, completed(COMPILE_ONLY, TestOutcome::Ok),
       "test compile_only - compile ... ok\n"},
      {"should panic outranks the compile marks", false,
       completed(COMPILE_FAIL_AND_SHOULD_PANIC, TestOutcome::Ok),
       "test both_marks - should panic ... ok\n"},
      {"no mode for an ignored test", false, completed(IGNORED_SHOULD_PANIC, TestOutcome::Ignored),
       "test ignored_should_panic ... ignored\n"},
  };
  // With one thread the head is written at test_start and the rest at test_result; with several
  // the whole line comes at the result. The script has one test, so both ways must end in the same
  // text.
  for (const bool multithreaded : {false, true}) {
    for (const Row& row : rows) {
      const std::string label = row.label + (multithreaded ? ", several threads" : ", one thread");
      const std::string text =
          drive(label, {.use_color = row.use_color, .multithreaded = multithreaded},
                one_result(row.result));
      expect_text(label, text, row.expected);
    }
  }
}

TESTRUN_CASE(pretty_head_is_written_at_start_only_with_one_thread) {
  struct Row {
    std::string label;
    bool multithreaded;
    std::string after_start;
    std::string after_results;
  };
  // With several threads another test's line could land between a head and its result, so nothing
  // may be written at the start.
  const std::vector<Row> rows{
      {"one thread", false, "test alpha ... ", "test alpha ... ok\ntest beta ... FAILED\n"},
      // Completion order differs from start order; each line is written whole.
      {"several threads", true, "", "test beta ... FAILED\ntest alpha ... ok\n"},
  };
  for (const Row& row : rows) {
    // Uses the output directly instead of drive, which returns the text only once the whole script
    // has run; here the text between start and result matters.
    FlushTrackingOutput out;
    auto reporter = testrun::make_pretty_reporter(out, false, row.multithreaded, std::nullopt);
    reporter->test_start(ALPHA);
    expect_text(row.label + ", after the first start", out.text(), row.after_start);
    // The head has no line end yet, so it needs an explicit flush to be visible while the test is
    // still running.
    TESTRUN_ASSERT_EQ(out.unflushed(), std::size_t{0});
    // One worker cannot start beta before alpha has its result, and the head `test alpha ... `
    // waits for its word on the same line, so the calls alternate in the second branch. The first
    // branch has both tests running at once and finishes beta ahead of alpha.
    if (row.multithreaded) {
      reporter->test_start(BETA);
      reporter->test_result(completed(BETA, TestOutcome::Failed), RunTally{});
      reporter->test_result(completed(ALPHA, TestOutcome::Ok), RunTally{});
    } else {
      reporter->test_result(completed(ALPHA, TestOutcome::Ok), RunTally{});
      reporter->test_start(BETA);
      reporter->test_result(completed(BETA, TestOutcome::Failed), RunTally{});
    }
    expect_text(row.label + ", after the results", out.text(), row.after_results);
  }
}

TESTRUN_CASE(timeout_line_is_the_same_in_both_formats) {
  for (const Format format : {Format::pretty, Format::terse}) {
    const std::string label = std::string(format_name(format)) + " timeout";
    // Several threads are set so that the pretty reporter holds back the head of alpha; with one
    // thread `test alpha ... ` would precede the message and the formats would differ. Colour is
    // on to show that the line stays plain.
    const std::string text =
        drive(label, {.format = format, .use_color = true, .multithreaded = true},
              [](Reporter& reporter) {
                reporter.test_start(ALPHA);
                reporter.test_timeout(ALPHA);
              });
    expect_text(label, text, "test alpha has been running for over 60 seconds\n");
  }
}

TESTRUN_CASE(pretty_time_annotation_is_coloured_by_the_thresholds_of_the_kind) {
  constexpr TestDescriptor UNIT{.name = "u", .source_path = {}, .kind = TestKind::unit};
  constexpr TestDescriptor INTEGRATION{
      .name = "i", .source_path = {}, .kind = TestKind::integration};
  constexpr TestDescriptor DOC{.name = "d", .source_path = {}, .kind = TestKind::doc};
  constexpr TestDescriptor UNKNOWN{.name = "x", .source_path = {}, .kind = TestKind::unknown};
  // Replaces the pair for doc alone, warn at 2 s and critical at 3 s. The other kinds keep their
  // defaults, which the integration row under custom_doc relies on: 1 s is still red there.
  TimeOptions custom_doc;
  custom_doc.doc = {2000ms, 3000ms};
  const TimeOptions defaults;
  struct Row {
    std::string label;
    bool use_color;
    TimeOptions options;
    CaseResult result;
    std::string expected;
  };
  // The ok word is green whenever colour is on; only the annotation's colour varies.
  const auto line = [](std::string_view name, std::string annotation) {
    // The annotation brings its own leading space, because the reporter puts that space inside the
    // colour span.
    return "test " + std::string(name) + " ... " + green("ok") + annotation + "\n";
  };
  const auto plain_line = [](std::string_view name, std::string annotation) {
    return "test " + std::string(name) + " ... ok" + annotation + "\n";
  };
  // A time equal to a threshold already counts as past it: for integration 500 ms is yellow and 1
  // s red. The colour follows the exact time and not the printed one, so 499,999,999 ns prints
  // 0.500s uncoloured and 999,999,999 ns prints 1.000s in yellow. The rows put the defaults at 50
  // and 100 ms for unit, and at 60 and 120 s for unknown. Under custom_doc 1 s is below warn, and
  // 2 s is at warn but short of the critical 3 s.
  const std::vector<Row> rows{
      {"integration 0.3 s", true, defaults, timed(INTEGRATION, TestOutcome::Ok, 300ms),
       line("i", " <0.300s>")},
      {"integration just below warn", true, defaults,
       timed(INTEGRATION, TestOutcome::Ok, 499'999'999ns), line("i", " <0.500s>")},
      {"integration at warn", true, defaults, timed(INTEGRATION, TestOutcome::Ok, 500ms),
       line("i", yellow(" <0.500s>"))},
      {"integration 0.7 s", true, defaults, timed(INTEGRATION, TestOutcome::Ok, 700ms),
       line("i", yellow(" <0.700s>"))},
      {"integration just below critical", true, defaults,
       timed(INTEGRATION, TestOutcome::Ok, 999'999'999ns), line("i", yellow(" <1.000s>"))},
      {"integration 1 s", true, defaults, timed(INTEGRATION, TestOutcome::Ok, 1s),
       line("i", red(" <1.000s>"))},
      {"integration 1 s without colour", false, defaults, timed(INTEGRATION, TestOutcome::Ok, 1s),
       plain_line("i", " <1.000s>")},
      {"integration 0.7 s without colour", false, defaults,
       timed(INTEGRATION, TestOutcome::Ok, 700ms), plain_line("i", " <0.700s>")},
      {"unit 49 ms", true, defaults, timed(UNIT, TestOutcome::Ok, 49ms), line("u", " <0.049s>")},
      {"unit 50 ms", true, defaults, timed(UNIT, TestOutcome::Ok, 50ms),
       line("u", yellow(" <0.050s>"))},
      {"unit 100 ms", true, defaults, timed(UNIT, TestOutcome::Ok, 100ms),
       line("u", red(" <0.100s>"))},
      {"doc 0.7 s", true, defaults, timed(DOC, TestOutcome::Ok, 700ms),
       line("d", yellow(" <0.700s>"))},
      {"doc 1 s under replaced thresholds", true, custom_doc, timed(DOC, TestOutcome::Ok, 1s),
       line("d", " <1.000s>")},
      {"doc 2 s under replaced thresholds", true, custom_doc, timed(DOC, TestOutcome::Ok, 2s),
       line("d", yellow(" <2.000s>"))},
      {"integration keeps its defaults when doc is replaced", true, custom_doc,
       timed(INTEGRATION, TestOutcome::Ok, 1s), line("i", red(" <1.000s>"))},
      {"unknown kind below 60 s", true, defaults, timed(UNKNOWN, TestOutcome::Ok, 59'999ms),
       line("x", " <59.999s>")},
      {"unknown kind at 60 s", true, defaults, timed(UNKNOWN, TestOutcome::Ok, 60s),
       line("x", yellow(" <60.000s>"))},
      {"unknown kind at 120 s", true, defaults, timed(UNKNOWN, TestOutcome::Ok, 120s),
       line("x", red(" <120.000s>"))},
      {"time limit exceeded carries its time", true, defaults,
       timed(INTEGRATION, TestOutcome::TimeLimitExceeded, 1'250ms),
       "test i ... " + red("FAILED (time limit exceeded)") + red(" <1.250s>") + "\n"},
      {"failed carries its time", false, defaults, timed(INTEGRATION, TestOutcome::Failed, 2ms),
       "test i ... FAILED <0.002s>\n"},
      {"no time, no annotation", true, defaults, completed(INTEGRATION, TestOutcome::Ok),
       line("i", "")},
  };
  for (const Row& row : rows) {
    const std::string text =
        drive(row.label, {.use_color = row.use_color, .time_options = row.options},
              one_result(row.result));
    expect_text(row.label, text, row.expected);
  }
}

TESTRUN_CASE(terse_reporter_writes_no_time_annotation) {
  // The time on each result must leave no trace in the terse text. No test_start is sent: the dot
  // and the failure line come from test_result alone. The failure closes the open line with `
  // 1/2`, the count of results before it.
  const std::string text =
      drive("terse timed", {.format = Format::terse, .time_options = TimeOptions{}},
            [](Reporter& reporter) {
              reporter.run_start(2, std::nullopt);
              reporter.test_result(timed(ALPHA, TestOutcome::Ok, 700ms), RunTally{});
              reporter.test_result(timed(BETA, TestOutcome::Failed, 2s), RunTally{});
            });
  expect_text("terse timed", text, "\nrunning 2 tests\n. 1/2\nbeta --- FAILED\n");
}

TESTRUN_CASE(terse_progress_wraps_and_failures_take_a_line) {
  struct Row {
    std::string label;
    bool use_color;
    std::size_t total;
    std::vector<CaseResult> results;
    std::string expected;
  };
  const CaseResult pass = completed(ALPHA, TestOutcome::Ok);
  const CaseResult fail = completed(BETA, TestOutcome::Failed);
  const auto passes = [&](std::size_t count) { return std::vector<CaseResult>(count, pass); };
  const auto join = [](std::vector<CaseResult> first, const std::vector<CaseResult>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  // A progress line holds 87 marks. After the last of them the finished count and the total are
  // written, and the next mark starts a new line: 175 passes fill two lines, ending in 87 and 174,
  // and leave one dot on the third.
  const std::string dots87(87, '.');
  // An outcome that takes a line of its own first closes an open progress line with the count so
  // far, which leaves itself out: three passes and then a failure give `... 3/5`. If no mark is
  // open, at the start, after another such line or right after a wrap, there is nothing to close
  // and no count is written. A flaky pass follows the same path as a failure, while an ignored
  // test is a mark, so `.i` closes with 2/3.
  const std::vector<Row> rows{
      {"88 passes", false, 88, passes(88), dots87 + " 87/88\n."},
      {"87 passes end on a mark", false, 87, passes(87), dots87 + " 87/87\n"},
      {"175 passes wrap twice", false, 175, passes(175),
       dots87 + " 87/175\n" + dots87 + " 174/175\n."},
      {"three passes, a failure, a pass", false, 5, join(passes(3), {fail, pass}),
       "... 3/5\nbeta --- FAILED\n."},
      {"failure first writes no mark", false, 2, {fail, pass}, "beta --- FAILED\n."},
      {"two failures in a row", false, 2, {fail, fail}, "beta --- FAILED\nbeta --- FAILED\n"},
      {"failure right after a wrap writes no second mark", false, 88, join(passes(87), {fail}),
       dots87 + " 87/88\nbeta --- FAILED\n"},
      {"failed with message and time limit look like failed",
       false,
       3,
       {pass, completed(GAMMA, TestOutcome::FailedWithMessage),
        completed(ALPHA, TestOutcome::TimeLimitExceeded)},
       ". 1/3\ngamma --- FAILED\nalpha --- FAILED\n"},
      {"ignored counts on the line",
       false,
       3,
       {pass, completed(SKIPPED_WITH_REASON, TestOutcome::Ignored), fail},
       ".i 2/3\nbeta --- FAILED\n"},
      {"colours",
       true,
       3,
       {pass, completed(SKIPPED, TestOutcome::Ignored), fail},
       green(".") + yellow("i") + " 2/3\nbeta --- " + red("FAILED") + "\n"},
      {"a flaky pass takes a line",
       false,
       3,
       {pass, retried(GAMMA, TestOutcome::Ok, 1), pass},
       ". 1/3\ngamma --- ok (flaky: failed 1 of 2 tries)\n."},
      {"a flaky pass in colour",
       true,
       2,
       {retried(GAMMA, TestOutcome::Ok, 2)},
       "gamma --- " + green("ok") + yellow(" (flaky: failed 2 of 3 tries)") + "\n"},
  };
  for (const Row& row : rows) {
    const std::string text = drive(row.label, {.format = Format::terse, .use_color = row.use_color},
                                   [&](Reporter& reporter) {
                                     // Gives the reporter the total that it writes after the
                                     // slash. It need not match the number of results sent: the
                                     // flaky row in colour announces 2 and sends one.
                                     reporter.run_start(row.total, std::nullopt);
                                     for (const CaseResult& result : row.results) {
                                       reporter.test_start(result.descriptor);
                                       reporter.test_result(result, RunTally{});
                                     }
                                   });
    expect_text(row.label, text,
                "\nrunning " + std::to_string(row.total) + " tests\n" + row.expected);
  }
}

TESTRUN_CASE(summary_and_result_sections_end_the_run) {
  // 1,234,567,890 ns print as 1.23s: the summary uses two decimals, rounded half up, so the 5 ms
  // of other tallies here become 0.01s.
  RunTally all_passed = tally_of({.total = 5, .passed = 5, .elapsed = 1'234'567'890ns});
  RunTally no_elapsed = tally_of({.total = 2, .passed = 1, .ignored = 1, .filtered_out = 3});
  RunTally nothing_selected = tally_of({.filtered_out = 5, .elapsed = 0ns});

  RunTally one_failure = tally_of({.total = 2, .passed = 1, .failed = 1, .elapsed = 5ms});
  one_failure.failures = {entry(BETA, "line one\nline two\n")};
  // Filled so that the row can show it stays out of the text while display_output is false.
  one_failure.successes = {entry(ALPHA, "passing output\n")};

  RunTally failure_without_output = tally_of({.total = 1, .failed = 1, .elapsed = 10ms});
  failure_without_output.failures = {entry(BETA)};

  RunTally sorted_failures = tally_of({.total = 4, .failed = 4});
  constexpr TestDescriptor UPPER{.name = "Zulu", .source_path = {}};
  constexpr TestDescriptor ACCENTED{.name = "\xC3\xA9t\xC3\xA9", .source_path = {}};
  // The names sort by bytes as Z (0x5A), a (0x61), g (0x67) and then the accented one, whose first
  // UTF-8 byte is 0xC3, while the blocks keep the order gamma, alpha. The two entries without
  // output get no block but still appear among the names.
  sorted_failures.failures = {entry(GAMMA, "g"), entry(ACCENTED), entry(ALPHA, "a"), entry(UPPER)};

  RunTally invalid_output = tally_of({.total = 1, .failed = 1});
  // 0xFF cannot occur in UTF-8 and becomes one U+FFFD. 0xE2 0x82 is the start of a three-byte
  // character cut off by the end of the text, and the two bytes together become a single U+FFFD.
  invalid_output.failures = {entry(ALPHA, "bad \xFF byte and cut \xE2\x82")};

  RunTally show_output = tally_of({.total = 3, .passed = 3, .display_output = true});
  // alpha has no output, so it is listed by name without a block. `from beta` already ends its
  // line and the block adds another line end, which leaves a blank line that gamma's block lacks.
  show_output.successes = {entry(GAMMA, "from gamma"), entry(ALPHA), entry(BETA, "from beta\n")};

  RunTally show_output_nothing_passed = tally_of({.total = 1, .failed = 1, .display_output = true});
  // successes stays empty here, and both headers of its section are still expected: display_output
  // alone brings them.
  show_output_nothing_passed.failures = {entry(ALPHA)};

  RunTally only_time_failures = tally_of({.total = 2, .passed = 1, .failed = 1});
  // The failure count is 1 but the ordinary list is empty, so pretty writes just the time section,
  // and terse, which has no such section, goes straight to the summary.
  only_time_failures.time_failures = {entry(GAMMA)};

  RunTally both_failure_kinds = tally_of({.total = 2, .failed = 2});
  both_failure_kinds.failures = {entry(ALPHA)};
  both_failure_kinds.time_failures = {entry(GAMMA, "slow\n")};

  // Entries without a failure count are not shown: the sections follow the count.
  RunTally stale_failure_list = tally_of({.total = 1, .passed = 1});
  stale_failure_list.failures = {entry(ALPHA)};

  RunTally flaky_passes = tally_of({.total = 3, .passed = 3, .elapsed = 5ms});
  // Flaky passes are part of passed and not a group beside it: three passes of which two were
  // flaky still read `3 passed`.
  flaky_passes.flaky = 2;
  RunTally flaky_beside_not_run = tally_of({.total = 4, .passed = 1, .failed = 1});
  flaky_beside_not_run.flaky = 1;
  // The four cases split into 1 passed, 1 failed and 2 not run. The lists stay empty, so despite
  // the failure count no failure section is expected, and `2 not run` precedes `1 flaky`.
  flaky_beside_not_run.not_run = 2;

  const std::string summary_ok = "\ntest result: ok. ";
  const std::string summary_failed = "\ntest result: FAILED. ";
  // A section has an opening header, the output blocks and then the header again above the names.
  // The output `slow` with its line end gets one more from its block, and the second header brings
  // its own, hence the two blank lines in between.
  const std::string time_section =
      "\nfailures (time limit exceeded):\n\n---- gamma stdout ----\nslow\n\n"
      "\nfailures (time limit exceeded):\n    gamma\n";

  struct FormatRow {
    std::string label;
    Format format;
    RunTally tally;
    std::string expected;
  };
  // With both kinds the ordinary failures come before those over the time limit, and under
  // show-output the successes come before the failures. Where no entry has output, the blocks drop
  // out and one blank line separates the two headers.
  const std::vector<FormatRow> rows{
      {"all passed", Format::pretty, all_passed,
       summary_ok +
           "5 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 1.23s\n\n"},
      {"flaky passes counted last", Format::pretty, flaky_passes,
       summary_ok + "3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; 2 flaky; "
                    "finished in 0.01s\n\n"},
      {"flaky passes after the cases not run, terse", Format::terse, flaky_beside_not_run,
       summary_failed +
           "1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; 2 not run; 1 flaky\n\n"},
      {"no elapsed time", Format::pretty, no_elapsed,
       summary_ok + "1 passed; 0 failed; 1 ignored; 0 measured; 3 filtered out\n\n"},
      {"nothing selected", Format::pretty, nothing_selected,
       summary_ok +
           "0 passed; 0 failed; 0 ignored; 0 measured; 5 filtered out; finished in 0.00s\n\n"},
      {"one failure, successes not shown", Format::pretty, one_failure,
       "\nfailures:\n\n---- beta stdout ----\nline one\nline two\n\n\nfailures:\n    beta\n" +
           summary_failed +
           "1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s\n\n"},
      {"failure without output still has both headers", Format::pretty, failure_without_output,
       "\nfailures:\n\nfailures:\n    beta\n" + summary_failed +
           "0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s\n\n"},
      {"blocks in list order, names in byte order", Format::pretty, sorted_failures,
       "\nfailures:\n\n---- gamma stdout ----\ng\n---- alpha stdout ----\na\n"
       "\nfailures:\n    Zulu\n    alpha\n    gamma\n    \xC3\xA9t\xC3\xA9\n" +
           summary_failed + "0 passed; 4 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"invalid UTF-8 shown as replacement characters", Format::pretty, invalid_output,
       "\nfailures:\n\n---- alpha stdout ----\nbad \xEF\xBF\xBD byte and cut \xEF\xBF\xBD\n"
       "\nfailures:\n    alpha\n" +
           summary_failed + "0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"successes under show-output", Format::pretty, show_output,
       "\nsuccesses:\n\n---- gamma stdout ----\nfrom gamma\n---- beta stdout ----\nfrom beta\n\n"
       "\nsuccesses:\n    alpha\n    beta\n    gamma\n" +
           summary_ok + "3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"empty successes section under show-output", Format::pretty, show_output_nothing_passed,
       "\nsuccesses:\n\nsuccesses:\n\nfailures:\n\nfailures:\n    alpha\n" + summary_failed +
           "0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"only time failures, pretty", Format::pretty, only_time_failures,
       "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n    gamma\n" +
           summary_failed + "1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"only time failures, terse", Format::terse, only_time_failures,
       summary_failed + "1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"both failure kinds, pretty", Format::pretty, both_failure_kinds,
       "\nfailures:\n\nfailures:\n    alpha\n" + time_section + summary_failed +
           "0 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"both failure kinds, terse", Format::terse, both_failure_kinds,
       "\nfailures:\n\nfailures:\n    alpha\n" + summary_failed +
           "0 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"no failure count, no failure section", Format::pretty, stale_failure_list,
       summary_ok + "1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {"one failure, terse", Format::terse, one_failure,
       "\nfailures:\n\n---- beta stdout ----\nline one\nline two\n\n\nfailures:\n    beta\n" +
           summary_failed +
           "1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.01s\n\n"},
      {"successes under show-output, terse", Format::terse, show_output,
       "\nsuccesses:\n\n---- gamma stdout ----\nfrom gamma\n---- beta stdout ----\nfrom beta\n\n"
       "\nsuccesses:\n    alpha\n    beta\n    gamma\n" +
           summary_ok + "3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
  };
  for (const FormatRow& row : rows) {
    // run_finish is sent without run_start or any result, so the sections and the summary have to
    // come from the tally alone.
    const std::string text = drive(row.label, {.format = row.format},
                                   [&](Reporter& reporter) { reporter.run_finish(row.tally); });
    expect_text(row.label, text, row.expected);
  }
}

TESTRUN_CASE(summary_word_is_coloured_in_both_formats) {
  RunTally passed = tally_of({.total = 1, .passed = 1, .elapsed = 20ms});
  RunTally failed = tally_of({.total = 1, .failed = 1, .elapsed = 20ms});
  failed.failures = {entry(ALPHA)};
  // Begins with the full stop that follows the word, since the colour span must close before it.
  const std::string counts_passed =
      ". 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.02s\n\n";
  const std::string counts_failed =
      ". 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.02s\n\n";
  // Colour touches the word and nothing else: `failures:` and the name below it are expected
  // plain.
  for (const Format format : {Format::pretty, Format::terse}) {
    const std::string name(format_name(format));
    expect_text(name + " ok",
                drive(name, {.format = format, .use_color = true},
                      [&](Reporter& reporter) { reporter.run_finish(passed); }),
                "\ntest result: " + green("ok") + counts_passed);
    expect_text(
        name + " FAILED",
        drive(name, {.format = format, .use_color = true},
              [&](Reporter& reporter) { reporter.run_finish(failed); }),
        "\nfailures:\n\nfailures:\n    alpha\n\ntest result: " + red("FAILED") + counts_failed);
  }
}

TESTRUN_CASE(terse_run_of_one_ignored_test_names_its_ignore_message) {
  struct Row {
    std::string label;
    std::size_t total;
    std::vector<CaseResult> results;
    std::string expected_tail;
  };
  const std::string ignore_tail = "test: skipped_with_reason, ignore_message: needs a network\n\n";
  // The tail needs two things, an ignore message and a run of exactly one test. The second row
  // lacks the message; the third has it but also a passing test.
  const std::vector<Row> rows{
      {"one ignored test with a message",
       1,
       {completed(SKIPPED_WITH_REASON, TestOutcome::Ignored)},
       ignore_tail},
      {"one ignored test without a message", 1, {completed(SKIPPED, TestOutcome::Ignored)}, ""},
      {"two tests, one ignored with a message",
       2,
       {completed(SKIPPED_WITH_REASON, TestOutcome::Ignored), completed(ALPHA, TestOutcome::Ok)},
       ""},
  };
  for (const Row& row : rows) {
    // Lives outside the script, which changes it through its reference capture. The expected text
    // further down reads tally.passed after drive has run: 0 in the rows of one test, 1 in the row
    // of two.
    RunTally tally = tally_of({.total = row.total});
    const std::string text = drive(row.label, {.format = Format::terse}, [&](Reporter& reporter) {
      reporter.run_start(row.total, std::nullopt);
      for (const CaseResult& result : row.results) {
        reporter.test_start(result.descriptor);
        // Sent before the counters go up, so the tally passed here covers the results before this
        // one.
        reporter.test_result(result, tally);
        if (result.outcome == TestOutcome::Ignored) {
          ++tally.ignored;
          tally.ignores.push_back(entry(result.descriptor));
        } else {
          ++tally.passed;
          tally.successes.push_back(entry(result.descriptor));
        }
      }
      reporter.run_finish(tally);
    });
    // One or two marks cause no wrap, and no failure closes the line, so the marks run straight up
    // to the summary's own line end without a count.
    const std::string marks = row.total == 1 ? "i" : "i.";
    expect_text(
        row.label, text,
        "\nrunning " + std::to_string(row.total) + (row.total == 1 ? " test\n" : " tests\n") +
            marks + "\ntest result: ok. " + std::to_string(tally.passed) +
            " passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n" + row.expected_tail);
  }
}

TESTRUN_CASE(pretty_run_of_one_ignored_test_has_no_ignore_tail) {
  // Total, ignored count and entry are the same as in the terse row that does expect the tail, so
  // its absence here is down to the format. The ignore message still shows, but on the test's own
  // line.
  RunTally tally = tally_of({.total = 1, .ignored = 1});
  tally.ignores = {entry(SKIPPED_WITH_REASON)};
  const std::string text = drive("pretty ignored", {}, [&](Reporter& reporter) {
    reporter.run_start(1, std::nullopt);
    reporter.test_start(SKIPPED_WITH_REASON);
    reporter.test_result(completed(SKIPPED_WITH_REASON, TestOutcome::Ignored), RunTally{});
    reporter.run_finish(tally);
  });
  expect_text("pretty ignored", text,
              "\nrunning 1 test\ntest skipped_with_reason ... ignored, needs a network\n"
              "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n");
}
