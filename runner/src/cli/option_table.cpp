/*
 * Holds the table of command-line options and renders the help text from it. help_text walks the
 * rows in table order, and help_row puts the names in a left column and the description, wrapped
 * by description_rows, in a right one. The same rows are handed out through option_table and
 * option_row, so an option's names, value hint and help wording come from one place. Row order
 * matters twice: it is the order of the help and the index by which option_row looks up.
 */
#include "cli/option_table.hpp"

#include <array>
#include <vector>

namespace testrun {

namespace {

// Descriptions may span lines; the help lays every line out again word by word, so the
// indentation of the continuation lines below never shows.
constexpr std::string_view COLOR_DESCRIPTION =
    "Configure coloring of output:\n"
    "        auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "        always = always colorize output;\n"
    "        never  = never colorize output;";

// The newlines are kept as row breaks by the wrapping, so each format starts on a row of its own.
constexpr std::string_view FORMAT_DESCRIPTION =
    "Configure formatting of output:\n"
    "        pretty = Print verbose output;\n"
    "        terse  = Display one character per test;\n"
    "        json   = Output a json document;\n"
    "        junit  = Output a JUnit document";

// The first two literals join into one line, which wraps by width; only the newline forces a new
// row.
constexpr std::string_view UNSTABLE_DESCRIPTION =
    "Enable the flags reserved for development builds of the runner (needs the "
    "TESTRUN_UNSTABLE environment variable)\n"
    "        unstable-options = Allow use of experimental features";

// The blank lines yield no words and therefore no rows, so the paragraphs follow each other
// directly in the help.
constexpr std::string_view REPORT_TIME_DESCRIPTION =
    "Show execution time of each test.\n"
    "\n"
    "        Threshold values for colorized output can be configured via\n"
    "        `TESTRUN_TIME_UNIT`, `TESTRUN_TIME_INTEGRATION` and\n"
    "        `TESTRUN_TIME_DOC` environment variables.\n"
    "\n"
    "        Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "        Durations must be specified in milliseconds, e.g. `500,2000` means that the warn "
    "time\n"
    "        is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "        Not available for --format=terse";

constexpr std::string_view ENSURE_TIME_DESCRIPTION =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "        Threshold values for this option can be configured via\n"
    "        `TESTRUN_TIME_UNIT`, `TESTRUN_TIME_INTEGRATION` and\n"
    "        `TESTRUN_TIME_DOC` environment variables.\n"
    "\n"
    "        Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "        `CRITICAL_TIME` here means the limit that should not be exceeded by test.";

// A new row must stand at its enumerator's position, or the assertion below stops the build. A
// name left out is an empty one to help_row, which then leaves its place blank or drops it.
constexpr std::array<OptionRow, OPTION_COUNT> OPTIONS{
    OptionRow{.option = Option::include_ignored,
              .long_name = "include-ignored",
              .description = "Run ignored and not ignored tests"},
    OptionRow{
        .option = Option::ignored, .long_name = "ignored", .description = "Run only ignored tests"},
    OptionRow{.option = Option::force_run_in_process,
              .long_name = "force-run-in-process",
              .description = "Forces tests to run in-process when panic=abort"},
    OptionRow{.option = Option::exclude_should_panic,
              .long_name = "exclude-should-panic",
              .description = "Excludes tests marked as should_panic"},
    OptionRow{
        .option = Option::test, .long_name = "test", .description = "Run tests and not benchmarks"},
    OptionRow{.option = Option::bench,
              .long_name = "bench",
              .description = "Run benchmarks instead of tests"},
    OptionRow{.option = Option::list,
              .long_name = "list",
              .description = "List all tests and benchmarks"},
    OptionRow{.option = Option::fail_fast,
              .long_name = "fail-fast",
              .description = "Don't start new tests after the first failure"},
    OptionRow{.option = Option::help,
              .short_name = "h",
              .long_name = "help",
              .description = "Display this message"},
    OptionRow{.option = Option::logfile,
              .long_name = "logfile",
              .value_hint = "PATH",
              .takes_value = true,
              .description = "Write logs to the specified file (deprecated)"},
    OptionRow{.option = Option::no_capture,
              .long_name = "no-capture",
              .description = "don't capture stdout/stderr of each task, allow printing directly"},
    OptionRow{.option = Option::test_threads,
              .long_name = "test-threads",
              .value_hint = "n_threads",
              .takes_value = true,
              .description = "Number of threads used for running tests in parallel"},
    OptionRow{.option = Option::skip,
              .long_name = "skip",
              .value_hint = "FILTER",
              .takes_value = true,
              .repeatable = true,
              .description = "Skip tests whose names contain FILTER (this flag can "
                             "be used multiple times)"},
    OptionRow{.option = Option::quiet,
              .short_name = "q",
              .long_name = "quiet",
              .description = "Display one character per test instead of one line. "
                             "Alias to --format=terse"},
    OptionRow{.option = Option::exact,
              .long_name = "exact",
              .description = "Exactly match filters rather than by substring"},
    OptionRow{.option = Option::color,
              .long_name = "color",
              .value_hint = "auto|always|never",
              .takes_value = true,
              .description = COLOR_DESCRIPTION},
    OptionRow{.option = Option::format,
              .long_name = "format",
              .value_hint = "pretty|terse|json|junit",
              .takes_value = true,
              .description = FORMAT_DESCRIPTION},
    OptionRow{.option = Option::show_output,
              .long_name = "show-output",
              .description = "Show captured stdout of successful tests"},
    OptionRow{.option = Option::unstable_options,
              .short_name = "Z",
              .value_hint = "unstable-options",
              .takes_value = true,
              .description = UNSTABLE_DESCRIPTION},
    OptionRow{.option = Option::report_time,
              .long_name = "report-time",
              .description = REPORT_TIME_DESCRIPTION},
    OptionRow{.option = Option::ensure_time,
              .long_name = "ensure-time",
              .description = ENSURE_TIME_DESCRIPTION},
    OptionRow{.option = Option::shuffle,
              .long_name = "shuffle",
              .description = "Run tests in random order"},
    OptionRow{.option = Option::shuffle_seed,
              .long_name = "shuffle-seed",
              .value_hint = "SEED",
              .takes_value = true,
              .description = "Run tests in random order; seed the random number generator "
                             "with SEED"},
    OptionRow{.option = Option::nocapture,
              .long_name = "nocapture",
              .hidden = true,
              .description = "Deprecated, use `--no-capture`"},
};

// Each row stands at the index of its enumerator, so indexing by option reads the right row.
constexpr bool rows_follow_the_enumeration() {
  for (std::size_t i = 0; i < OPTIONS.size(); ++i) {
    if (option_index(OPTIONS[i].option) != i) {
      return false;
    }
  }
  return true;
}
// Checked at compile time, so option_row can index without searching or checking at run time.
static_assert(rows_follow_the_enumeration());

// Appended as it stands, without the wrapping the descriptions get, so line breaks and indentation
// here show in the help exactly as written.
constexpr std::string_view CLOSING_NOTES =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `TestFunction`  - The descriptor's function is a test to be run. It takes\n"
    "                      no arguments.\n"
    "    `BenchFunction` - The descriptor's function is a benchmark. It takes one\n"
    "                      argument, the benchmark driver (testrun::Bencher&).\n"
    "    `should_panic`  - The test passes only if its code stops with a failure.\n"
    "                      An expected message may be given, which the failure\n"
    "                      text must contain.\n"
    "    `ignore`        - The test runner skips the test in normal runs; run it\n"
    "                      with --ignored or --include-ignored.";

// Descriptions start after 24 characters and take up to 54, so a row is at most 78 wide unless a
// single word or the option's own names are longer.
constexpr std::size_t DESCRIPTION_COLUMN = 24;
constexpr std::size_t DESCRIPTION_WIDTH = 54;

// Compares plain characters rather than calling std::isspace, whose result depends on the locale
// and which is undefined for the negative values a char of UTF-8 text may have.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_white_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_white_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The words are views into the line, so its text must outlive them. Runs of white space give no
// empty words.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Runs one step past the last character, so that a word ending at the end of the line is added
  // too. In "a  b", the second space finds i equal to start and adds nothing, and i = 4 adds "b".
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || is_white_space(line[i])) {
      if (i > start) {
        words.push_back(line.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return words;
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// Each line of the description is laid out again word by word into rows of at most
// DESCRIPTION_WIDTH characters; a longer word stands alone on its row.
std::vector<std::string> description_rows(std::string_view description) {
  std::vector<std::string> rows;
  std::string_view rest = trim(description);
  while (true) {
    const std::size_t end = rest.find('\n');
    // On the last line end is npos, and substr then takes all that is left.
    const std::string_view line = rest.substr(0, end);
    std::string row;
    for (std::string_view word : split_words(line)) {
      // The 1 is the space before the word. In the color text, the row up to "run" has 52
      // characters, and 52 + 1 + 2 for "on" makes 55, over 54, so "on" starts the next row.
      if (!row.empty() && character_count(row) + 1 + character_count(word) > DESCRIPTION_WIDTH) {
        rows.push_back(row);
        row.clear();
      }
      if (!row.empty()) {
        row += ' ';
      }
      row += word;
    }
    // A line without words adds no row; otherwise the last row of each line is stored here, so
    // words of the next line never join it.
    if (!row.empty()) {
      rows.push_back(row);
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return rows;
}

}  // namespace

// Returns the row without a final newline, which help_text adds between rows. An option without a
// description ends in the padding.
std::string help_row(const OptionRow& option) {
  std::string row = "    ";
  if (option.short_name.empty()) {
    // Four spaces are as wide as "-h, ", so long names line up whether or not there is a short
    // one.
    row += "    ";
  } else {
    row += "-";
    row += option.short_name;
    // Without a long name the space separates the short name from its value hint, as in "-Z
    // unstable-options".
    row += option.long_name.empty() ? " " : ", ";
  }
  if (!option.long_name.empty()) {
    row += "--";
    row += option.long_name;
    row += " ";
  }
  row += option.value_hint;
  const std::size_t width = character_count(row);
  // Strictly below, so at least one space parts the columns. "    -h, --help " is 15 wide and gets
  // 9 spaces; "-Z unstable-options" with its indent is 23 and gets one. With --test-threads the
  // width is 32, so its description starts on the next line.
  if (width < DESCRIPTION_COLUMN) {
    row.append(DESCRIPTION_COLUMN - width, ' ');
  } else {
    row += "\n";
    row.append(DESCRIPTION_COLUMN, ' ');
  }
  const std::string continuation = "\n" + std::string(DESCRIPTION_COLUMN, ' ');
  const std::vector<std::string> rows = description_rows(option.description);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      row += continuation;
    }
    row += rows[i];
  }
  return row;
}

// A view of the static table, valid for the whole run. It includes the hidden rows, which only the
// help leaves out.
std::span<const OptionRow> option_table() {
  return OPTIONS;
}

const OptionRow& option_row(Option option) {
  return OPTIONS[option_index(option)];
}

// Falls back to the short name for a row that has no long one, such as Z. The name comes without
// its dashes.
std::string_view reported_name(const OptionRow& row) {
  return row.long_name.empty() ? row.short_name : row.long_name;
}

// Without a program name the usage line shows "..." in its place.
std::string help_text(std::optional<std::string_view> program) {
  std::string text = "Usage: ";
  text += program.value_or("...");
  text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  bool first = true;
  for (const OptionRow& option : OPTIONS) {
    if (option.hidden) {
      continue;
    }
    // The separator goes before each row but the first one shown, so skipping a hidden row, even
    // the last, leaves no blank line.
    if (!first) {
      text += "\n";
    }
    first = false;
    text += help_row(option);
  }
  // The first newline ends the last option row; the other two leave two blank lines before the
  // notes.
  text += "\n\n\n";
  text += CLOSING_NOTES;
  text += "\n";
  return text;
}

}  // namespace testrun
