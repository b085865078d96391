/*
 * Prints results as single characters on a shared line, and breaks that line with a progress mark
 * when it is full or when a result needs a line of its own. Two counters drive this: one runs over
 * all results, the other restarts with each line. run_start has to come before the results,
 * because it supplies the total that the marks show.
 */
#include "reports/terse_reporter.hpp"

#include <string>

#include "reports/console_sections.hpp"

namespace testrun {

namespace {

// A full line holds this many status characters before its progress mark.
constexpr std::size_t STATUS_CHARACTERS_PER_LINE = 87;

}  // namespace

TerseReporter::TerseReporter(OutputStream& out, bool use_color)
    : out_(out), use_color_(use_color) {}

void TerseReporter::test_discovered(const TestDescriptor& test, std::string_view kind_word) {
  write_listed_entry(out_, test, kind_word);
}

void TerseReporter::run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  total_test_count_ = test_count;
  write_piece(out_, run_header(test_count, shuffle_seed));
}

void TerseReporter::test_timeout(const TestDescriptor& test) {
  write_piece(out_, timeout_line(test));
}

void TerseReporter::test_result(const CaseResult& result, const RunTally& /*tally*/) {
  switch (result.outcome) {
    case TestOutcome::Ok:
      if (result.failed_tries.empty()) {
        write_status_character(".", Color::green);
        break;
      }
      // A flaky pass gets a line of its own, as a failure does.
      if (test_column_ > 0) {
        write_progress_mark();
      }
      // Counted after the mark, which covers only earlier results: with five of ten done, the mark
      // reads 5/10 and this result becomes the sixth.
      ++test_count_;
      write_piece(out_, std::string(result.descriptor.name) + " --- ");
      write_colored_piece(out_, "ok", Color::green, use_color_);
      write_colored_piece(out_, " " + flaky_text(result.failed_tries), Color::yellow, use_color_);
      write_piece(out_, "\n");
      break;
    case TestOutcome::Ignored:
    case TestOutcome::Skipped:
      write_status_character("i", Color::yellow);
      break;
    case TestOutcome::Failed:
    case TestOutcome::FailedWithMessage:
    case TestOutcome::TimeLimitExceeded:
      // At column zero the line is already broken, so a second failure in a row gets no mark
      // before it.
      if (test_column_ > 0) {
        write_progress_mark();
      }
      ++test_count_;
      write_piece(out_, std::string(result.descriptor.name) + " --- ");
      write_colored_piece(out_, "FAILED", Color::red, use_color_);
      write_piece(out_, "\n");
      break;
  }
}

void TerseReporter::run_finish(const RunTally& tally) {
  write_sections_and_summary(out_, tally, use_color_, TimeFailureSection::omitted);
  // The ignore message is shown only when the run's single test was ignored; in a larger run it is
  // left out here.
  if (total_test_count_ == 1 && tally.ignores.size() == 1) {
    const TestDescriptor& test = tally.ignores.front().descriptor;
    if (test.ignore_message.has_value()) {
      write_piece(out_, "test: " + std::string(test.name) +
                            ", ignore_message: " + std::string(*test.ignore_message) + "\n\n");
    }
  }
}

// Ends the current status line and restarts the column, so the next character begins a new line.
void TerseReporter::write_progress_mark() {
  write_piece(out_,
              " " + std::to_string(test_count_) + "/" + std::to_string(total_test_count_) + "\n");
  test_column_ = 0;
}

void TerseReporter::write_status_character(std::string_view character, Color color) {
  write_colored_piece(out_, character, color, use_color_);
  ++test_count_;
  ++test_column_;
  // The mark resets the column, so this holds at the 87th character of each line. In a run of 200
  // passes, marks follow at 87/200 and 174/200, and the last 26 characters get none here.
  if (test_column_ % (STATUS_CHARACTERS_PER_LINE + 1) == STATUS_CHARACTERS_PER_LINE) {
    write_progress_mark();
  }
}

std::unique_ptr<Reporter> make_terse_reporter(OutputStream& out, bool use_color,
                                              bool /*multithreaded*/) {
  return std::make_unique<TerseReporter>(out, use_color);
}

}  // namespace testrun
