/*
 * Turns listing and run events into text as they arrive, storing no results. A test line has a
 * head, a result word, an optional time and a line break. With one worker the head goes out in
 * test_start and test_result completes it; with several, test_result writes the whole line. The
 * closing sections come from the tally passed to run_finish.
 */
#include "reports/pretty_reporter.hpp"

#include <string>

#include "reports/console_sections.hpp"

namespace testrun {

namespace {

// The mode shown in a test line; never for an ignored test.
std::optional<std::string_view> test_mode(const TestDescriptor& test) {
  if (test.ignore) {
    return std::nullopt;
  }
  // The first match wins: a test with both should_panic and no_run set reads "should panic".
  if (test.should_panic.mode != ShouldPanicMode::no) {
    return "should panic";
  }
  if (test.compile_fail) {
    return "compile fail";
  }
  if (test.no_run) {
    return "compile";
  }
  return std::nullopt;
}

}  // namespace

PrettyReporter::PrettyReporter(OutputStream& out, bool use_color, bool multithreaded,
                               std::optional<TimeOptions> time_options)
    : out_(out),
      use_color_(use_color),
      multithreaded_(multithreaded),
      time_options_(time_options) {}

void PrettyReporter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  write_listed_entry(out_, test, kind_word);
}

void PrettyReporter::discovery_finish(const ListTally& tally) {
  // The blank line parts the entries from the counts, so an empty listing starts with the counts.
  if (tally.tests > 0 || tally.benchmarks > 0) {
    write_piece(out_, "\n");
  }
  write_piece(out_, count_phrase(tally.tests, "test") + ", " +
                        count_phrase(tally.benchmarks, "benchmark") + "\n");
}

void PrettyReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  write_piece(out_, run_header(test_count, shuffle_seed));
}

void PrettyReporter::test_start(const TestDescriptor& test) {
  // Leaves the line open for test_result, so with one worker the two calls must come in pairs,
  // with nothing written between them.
  if (!multithreaded_) {
    write_head(test);
  }
}

// Comes only with several workers, when no head is waiting for its result, so this text cannot
// land inside a test line.
void PrettyReporter::test_timeout(const TestDescriptor& test) {
  write_piece(out_, timeout_line(test));
}

void PrettyReporter::test_result(const CaseResult& result, const RunTally& /*tally*/) {
  if (multithreaded_) {
    write_head(result.descriptor);
  }
  // No branch ends the line, because the time still has to follow the word.
  switch (result.outcome) {
    case TestOutcome::Ok:
      write_colored_piece(out_, "ok", Color::green, use_color_);
      if (!result.failed_tries.empty()) {
        write_colored_piece(out_, " " + flaky_text(result.failed_tries), Color::yellow, use_color_);
      }
      break;
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage:
      write_colored_piece(out_, "FAILED", Color::red, use_color_);
      break;
    case TestOutcome::Ignored: {
      // A message that is present but empty still gives "ignored, ", unlike the empty reason of a
      // skipped case below.
      const auto& message = result.descriptor.ignore_message;
      const std::string word =
          message.has_value() ? "ignored, " + std::string(*message) : std::string("ignored");
      write_colored_piece(out_, word, Color::yellow, use_color_);
      break;
    }
    case TestOutcome::TimeLimitExceeded:
      write_colored_piece(out_, "FAILED (time limit exceeded)", Color::red, use_color_);
      break;
    case TestOutcome::Skipped:
      // A skip without a reason reads as an ignored case without one.
      write_colored_piece(out_, result.message.empty() ? "ignored" : "ignored, " + result.message,
                          Color::yellow, use_color_);
      break;
  }
  write_time_annotation(result);
  write_piece(out_, "\n");
}

void PrettyReporter::run_finish(const RunTally& tally) {
  write_sections_and_summary(out_, tally, use_color_, TimeFailureSection::listed);
}

// Ends in a space and no line break so that the result word follows directly, as in "test a::b -
// should panic ... ok".
void PrettyReporter::write_head(const TestDescriptor& test) {
  std::string head = "test " + std::string(test.name);
  if (const auto mode = test_mode(test)) {
    head += " - ";
    head += *mode;
  }
  head += " ... ";
  write_piece(out_, head);
}

void PrettyReporter::write_time_annotation(const CaseResult& result) {
  if (!result.exec_time.has_value()) {
    return;
  }
  const std::string annotation = " <" + format_seconds(*result.exec_time, 3) + "s>";
  // Thresholds only matter for colour; a result can carry a time only under time options.
  const auto color = use_color_ ? time_annotation_color(*result.exec_time, result.descriptor.kind,
                                                        time_options_.value_or(TimeOptions{}))
                                : std::nullopt;
  // Without colour, or when the time earns none, the annotation is plain. A colour is only present
  // when use_color_ is set, hence the fixed true.
  if (color.has_value()) {
    write_colored_piece(out_, annotation, *color, true);
  } else {
    write_piece(out_, annotation);
  }
}

std::unique_ptr<Reporter> make_pretty_reporter(OutputStream& out, bool use_color,
                                               bool multithreaded,
                                               std::optional<TimeOptions> time_options) {
  return std::make_unique<PrettyReporter>(out, use_color, multithreaded, time_options);
}

}  // namespace testrun
