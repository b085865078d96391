// The settings of engines that run a program on many machines, the split of the selection into
// shards, the JUnit file and the marker files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

#include "cli/fleet_settings.hpp"
#include "platform/files.hpp"
#include "reports/junit_file_reporter.hpp"
#include "reports/junit_reporter.hpp"
#include "reports/tee_reporter.hpp"
#include "row_check.hpp"
#include "run/selection.hpp"
#include "session/fleet_files.hpp"
#include "testrun/table.hpp"
#include "testrun/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Checks how settings from the environment shape a run and which files the run leaves behind. The
// first cases turn maps into lookups, read FleetSettings through them, merge these into RunOptions
// and select a shard's tests. The later ones drive reporters through a scripted run and compare
// the resulting files with a document that a plain JUnit reporter wrote from the same events.
// Cases that touch the disk work in a scratch folder of their own and list its entries afterwards,
// so that a leftover temporary file or a replaced link shows up.
constexpr std::string_view SOURCE = "tests/runner/fleet/fleet_tests.cpp";
using testrun::CompletedTest;
using testrun::FleetSettings;
using testrun::RunOptions;
using testrun::RunTally;
using testrun::Shard;
using testrun::TestDescriptor;
using testrun::TestOutcome;

// The map is captured by value, so the returned lookup stays usable after the caller's map is
// gone. A missing name gives nullopt and a name with an empty value gives an empty string, a
// difference the rows below depend on.
testrun::EnvironmentLookup lookup_in(const std::map<std::string, std::string>& settings) {
  return [settings](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// The quotes keep an empty value apart from an unset one: an empty filter prints as two quotes, an
// unset filter as a dash.
std::string optional_text(const std::optional<std::string>& value) {
  return value.has_value() ? "'" + *value + "'" : "-";
}

// Flattens all the settings into one line, so that a row also notices a setting that should have
// stayed unset. Index 2 of 3 prints as shard 2/3; the index counts from zero.
std::string settings_text(const FleetSettings& settings) {
  const std::string shard =
      settings.shard.has_value()
          ? std::to_string(settings.shard->index) + "/" + std::to_string(settings.shard->total)
          : "-";
  return "shard " + shard + ", status " + optional_text(settings.shard_status_file) + ", xml " +
         optional_text(settings.xml_output_file) + ", premature " +
         optional_text(settings.premature_exit_file) + ", filter " +
         optional_text(settings.test_filter);
}

// A folder of this case's own inside the program's temporary folder, emptied first.
fs::path scratch_folder(std::string_view case_name) {
  // The name must be unique among the cases, because whatever the folder held is deleted. A case
  // that loops over rows can call this again with the same name to start each row from an empty
  // folder.
  const fs::path folder = testrun::temp_dir() / case_name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Directory iteration has no specified order, so the names are sorted before anyone compares them.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The brackets keep the boundaries visible: fields and urls give [fields][urls], no texts give an
// empty string, and one empty text gives [].
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& piece : texts) {
    text += "[" + piece + "]";
  }
  return text;
}

// Binary mode keeps line endings as they were written, which exact comparison needs. A file that
// cannot be opened reads as an empty string, not as an error, so an expected text must not be
// empty if the file's existence matters.
std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TESTRUN_CASE(settings_are_read_from_the_environment) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // An empty value is treated by kind: an empty path becomes unset, while an empty filter is kept.
  // The status file is reported only together with a shard, but the XML file, the premature exit
  // file and the filter need none.
  const std::vector<Row> rows{
      {"nothing set", {}, "shard -, status -, xml -, premature -, filter -"},
      {"a shard with its status file",
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "s"}},
       "shard 2/3, status 's', xml -, premature -, filter -"},
      {"numbers as the other settings take them",
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "+0"}},
       "shard 0/4, status -, xml -, premature -, filter -"},
      {"a status file without a shard is not asked about",
       {{"TEST_SHARD_STATUS_FILE", "s"}},
       "shard -, status -, xml -, premature -, filter -"},
      {"files and filter without a shard",
       {{"XML_OUTPUT_FILE", "out/test.xml"},
        {"TEST_PREMATURE_EXIT_FILE", "gone"},
        {"TESTBRIDGE_TEST_ONLY", "missing"}},
       "shard -, status -, xml 'out/test.xml', premature 'gone', filter 'missing'"},
      {"empty paths count as unset",
       {{"TEST_TOTAL_SHARDS", "2"},
        {"TEST_SHARD_INDEX", "1"},
        {"TEST_SHARD_STATUS_FILE", ""},
        {"XML_OUTPUT_FILE", ""},
        {"TEST_PREMATURE_EXIT_FILE", ""}},
       "shard 1/2, status -, xml -, premature -, filter -"},
      {"an empty filter is a filter",
       {{"TESTBRIDGE_TEST_ONLY", ""}},
       "shard -, status -, xml -, premature -, filter ''"},
  };
  for (const Row& row : rows) {
    const auto read = testrun::read_fleet_settings(lookup_in(row.environment));
    // The pointer leads into the variant above, so it is valid only while that variant lives; it
    // is null when the settings were refused.
    const auto* settings = std::get_if<FleetSettings>(&read);
    TESTRUN_ASSERT_AS(settings != nullptr, "settings refused");
    check_row(row.label, settings_text(*settings), row.expected);
  }
}

// A refusal is one line whatever the values hold: a value from outside shows in its escaped
// form, so that a line break in it cannot forge a line of its own.
TESTRUN_CASE(shard_refusals_show_the_values_escaped) {
  struct Row {
    std::string label;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // The expected texts are themselves C++ literals, so a doubled backslash stands for one in the
  // message. In the rows with only one of the two shard variables, the value is no number either,
  // yet the message is about the missing partner: that check comes first. The limit in the index
  // message repeats the total as it was given, +4 and not 4.
  const std::vector<Row> rows{
      {"total not a number",
       {{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `three`, should be a positive integer"},
      {"total with a line break",
       {{"TEST_TOTAL_SHARDS", "4\nerror: forged line"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `4\\nerror: forged line`, should be a positive integer"},
      {"index with a line break",
       {{"TEST_TOTAL_SHARDS", "+4"}, {"TEST_SHARD_INDEX", "1\r\nerror: forged line"}},
       "TEST_SHARD_INDEX is `1\\r\\nerror: forged line`, should be a number below "
       "TEST_TOTAL_SHARDS (+4)"},
      {"total alone, with a terminal escape",
       {{"TEST_TOTAL_SHARDS", "\x1b[2J4"}},
       "TEST_TOTAL_SHARDS is `\\u{1b}[2J4`, but TEST_SHARD_INDEX is not set"},
      {"index alone, with a tab, a quote and a backslash",
       {{"TEST_SHARD_INDEX", "0\t\"\\"}},
       "TEST_SHARD_INDEX is `0\\t\\\"\\\\`, but TEST_TOTAL_SHARDS is not set"},
      {"letters beyond ASCII stay as they are",
       {{"TEST_TOTAL_SHARDS", "vier\u00e9"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `vier\u00e9`, should be a positive integer"},
  };
  for (const Row& row : rows) {
    const auto read = testrun::read_fleet_settings(lookup_in(row.environment));
    const auto* error = std::get_if<testrun::OptionsError>(&read);
    TESTRUN_ASSERT_AS(error != nullptr, "settings accepted");
    check_row(row.label, error->message, row.expected);
  }
}

TESTRUN_CASE(engine_filter_stands_in_only_for_missing_command_line_filters) {
  struct Row {
    std::string label;
    std::vector<std::string> command_line;
    std::optional<std::string> engine;
    std::vector<std::string> expected;
  };
  // The two sources are never merged: with fields and urls on the command line, missing is dropped
  // and not appended.
  const std::vector<Row> rows{
      {"engine filter alone", {}, "missing", {"missing"}},
      {"command line wins", {"fields", "urls"}, "missing", {"fields", "urls"}},
      {"neither", {}, std::nullopt, {}},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.filters = row.command_line;
    const RunOptions applied =
        testrun::with_fleet_settings(options, FleetSettings{.test_filter = row.engine});
    check_row(row.label, joined(applied.filters), joined(row.expected));
  }
}

// The split is over the selection, not over the registry: a filter that keeps every other
// name still gives shards of even sizes.
TESTRUN_CASE(shards_deal_out_the_selection_in_name_order) {
  std::vector<TestDescriptor> registry;
  // Names ending in 2 are marked as ignored, so that the filter 1 and the mode for ignored tests
  // each keep five of the ten.
  for (std::string_view name : {"a1", "a2", "b1", "b2", "c1", "c2", "d1", "d2", "e1", "e2"}) {
    registry.push_back(
        TestDescriptor{.name = name, .ignore = name.ends_with('2'), .source_path = SOURCE});
  }
  struct Row {
    std::string label;
    std::vector<std::string> filters;
    testrun::IgnoredMode ignored_mode;
    Shard shard;
    std::string expected;
  };
  // A shard takes the positions in the selection whose remainder by the total equals its index.
  // First of three takes positions 0, 3, 6 and 9, which are a1, b2, d1 and e2. With the filter 1,
  // splitting the registry first would give shard 0 of 2 all five names and shard 1 none;
  // splitting the selection gives three and two. An index beyond the selection, such as 4 with two
  // cases left, gives an empty shard.
  const std::vector<Row> rows{
      {"one shard", {}, testrun::IgnoredMode::normal, {0, 1}, "a1 a2 b1 b2 c1 c2 d1 d2 e1 e2"},
      {"first of three", {}, testrun::IgnoredMode::normal, {0, 3}, "a1 b2 d1 e2"},
      {"last of three", {}, testrun::IgnoredMode::normal, {2, 3}, "b1 c2 e1"},
      {"filtered, first of two", {"1"}, testrun::IgnoredMode::normal, {0, 2}, "a1 c1 e1"},
      {"filtered, second of two", {"1"}, testrun::IgnoredMode::normal, {1, 2}, "b1 d1"},
      {"ignored only", {}, testrun::IgnoredMode::only, {1, 2}, "b2 d2"},
      {"more shards than cases", {"c"}, testrun::IgnoredMode::normal, {4, 5}, ""},
  };
  for (const Row& row : rows) {
    RunOptions options;
    options.filters = row.filters;
    options.ignored_mode = row.ignored_mode;
    options.shard = row.shard;
    std::string names;
    // These pointers lead into the registry vector, which must not grow from here on, since a
    // reallocation would leave them dangling.
    std::vector<const TestDescriptor*> pointers;
    for (const TestDescriptor& test : registry) {
      pointers.push_back(&test);
    }
    for (const TestDescriptor* test : testrun::select_tests(options, pointers).tests) {
      // Selected names are joined in the order they come back, so a row checks the order as well
      // as the membership.
      names += (names.empty() ? "" : " ") + std::string(test->name);
    }
    check_row(row.label, names, row.expected);
  }
}

namespace {

// Writes every event it receives as one word into a shared log.
class LoggingReporter final : public testrun::Reporter {
 public:
  // The log is held by reference and shared with the other reporter, so it must outlive both. The
  // name becomes the prefix that tells their entries apart.
  LoggingReporter(std::string name, std::string& log) : name_(std::move(name)), log_(log) {}

  void discovery_start() override { note("discovery_start"); }
  void test_discovered(const TestDescriptor& test, std::string_view) override {
    note("discovered:" + std::string(test.name));
  }
  void discovery_finish(const testrun::ListTally&) override { note("discovery_finish"); }
  void run_start(std::size_t count, std::optional<std::uint64_t>) override {
    note("run_start:" + std::to_string(count));
  }
  void test_start(const TestDescriptor& test) override { note("start:" + std::string(test.name)); }
  void test_timeout(const TestDescriptor& test) override {
    note("timeout:" + std::string(test.name));
  }
  void test_result(const CompletedTest& result, const RunTally&) override {
    note("result:" + std::string(result.descriptor.name));
  }
  // Success is derived from the tally alone, which lets a test choose the result by setting the
  // failed count.
  bool run_finish(const RunTally& tally) override {
    note("run_finish");
    return tally.failed == 0;
  }

 private:
  void note(const std::string& event) { log_ += name_ + "." + event + " "; }

  std::string name_;
  std::string& log_;
};

}  // namespace

TESTRUN_CASE(tee_reporter_gives_every_event_to_both_in_turn) {
  // Declared before the tee so that it is destroyed after it; both reporters write into this
  // string.
  std::string log;
  const auto tee = testrun::make_tee_reporter(std::make_unique<LoggingReporter>("1", log),
                                              std::make_unique<LoggingReporter>("2", log));
  const TestDescriptor test{.name = "t", .source_path = SOURCE};
  RunTally tally;
  tee->discovery_start();
  tee->test_discovered(test, "test");
  tee->discovery_finish({});
  tee->run_start(1, std::nullopt);
  tee->test_start(test);
  tee->test_timeout(test);
  tee->test_result(CompletedTest{.descriptor = test}, tally);
  // Set only before the finish, so that both loggers return false there and the tee has to pass a
  // failure on.
  tally.failed = 1;
  TESTRUN_ASSERT_EQ(tee->run_finish(tally), false);
  // One string for both reporters shows the interleaving: for each event 1 is served before 2, and
  // no event reaches 2 before 1 has seen the one before it. Two separate logs could not show that.
  TESTRUN_ASSERT_EQ(log,
                    "1.discovery_start 2.discovery_start 1.discovered:t 2.discovered:t "
                    "1.discovery_finish 2.discovery_finish 1.run_start:1 2.run_start:1 "
                    "1.start:t 2.start:t 1.timeout:t 2.timeout:t 1.result:t 2.result:t "
                    "1.run_finish 2.run_finish ");
}

namespace {

// Both descriptors are shared by every scripted run, so that documents written by different
// reporters describe the same tests and can be compared byte by byte.
const TestDescriptor PASSING{
    .name = "passes", .source_path = SOURCE, .kind = testrun::TestKind::integration};
const TestDescriptor FAILING{
    .name = "fails", .source_path = SOURCE, .kind = testrun::TestKind::integration};

// Drives a reporter through a run of one pass and one failure, calling before_finish just
// before the run finishes; returns the run's success.
bool report_run(testrun::Reporter& reporter, const std::function<void()>& before_finish = {}) {
  RunTally tally;
  tally.total = 2;
  reporter.run_start(2, std::nullopt);
  reporter.test_start(PASSING);
  reporter.test_result(CompletedTest{.descriptor = PASSING}, tally);
  tally.passed = 1;
  reporter.test_start(FAILING);
  reporter.test_result(
      CompletedTest{.descriptor = FAILING,
                    .outcome = TestOutcome::Failed,
                    .captured_output = testrun::CapturedOutput("left: 2\nright: 3\n")},
      tally);
  tally.failed = 1;
  tally.elapsed = std::chrono::milliseconds(5);
  // Calling an empty std::function throws, so the default argument has to be tested for first.
  if (before_finish) {
    before_finish();
  }
  return reporter.run_finish(tally);
}

}  // namespace

TESTRUN_CASE(junit_file_appears_whole_when_the_run_finishes) {
  const fs::path folder = scratch_folder("junit_file_appears_whole");
  const fs::path target = folder / "test.xml";
  // The reference document comes from the plain reporter writing into memory; the file must hold
  // exactly the same bytes.
  testrun::StringOutput expected;
  const auto direct = testrun::make_junit_reporter(expected);
  report_run(*direct);

  const auto reporter = testrun::make_junit_file_reporter(target.string());
  // Starts as true so that the check below also fails if the callback is never called.
  bool target_during_run = true;
  TESTRUN_ASSERT_EQ(report_run(*reporter, [&] { target_during_run = fs::exists(target); }), false);
  TESTRUN_ASSERT_EQ(target_during_run, false);
  TESTRUN_ASSERT_EQ(file_text(target), expected.text());
  // The listing must hold the target alone, which rules out a temporary file left beside it.
  TESTRUN_ASSERT(folder_entries(folder) == std::vector<std::string>{"test.xml"});
}

TESTRUN_CASE(junit_file_replaces_the_document_of_an_earlier_run) {
  const fs::path folder = scratch_folder("junit_file_replaces");
  const fs::path target = folder / "test.xml";
  // The temporary stream is closed at the end of this statement, so the old document is on disk
  // before the reporter is made.
  std::ofstream(target) << "<earlier/>";
  const auto reporter = testrun::make_junit_file_reporter(target.string());
  report_run(*reporter);
  TESTRUN_ASSERT(file_text(target).starts_with("<?xml"));
  TESTRUN_ASSERT(folder_entries(folder) == std::vector<std::string>{"test.xml"});
}

TESTRUN_CASE(junit_file_of_an_unfinished_run_leaves_nothing) {
  const fs::path folder = scratch_folder("junit_file_unfinished");
  {
    // The inner block destroys the reporter without a run_finish, as happens when a run is cut
    // short; the folder is looked at only after the destructor has run.
    const auto reporter = testrun::make_junit_file_reporter((folder / "test.xml").string());
    reporter->run_start(1, std::nullopt);
    reporter->test_result(CompletedTest{.descriptor = PASSING}, RunTally{});
  }
  TESTRUN_ASSERT(folder_entries(folder).empty());
}

#ifndef _WIN32
namespace {

// Every entry of the folder and of its subfolders, links as links: "name" for a file, "name ->
// target" for a link, "name |" for a FIFO.
std::vector<std::string> tree_entries(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string text = entry.path().lexically_relative(folder).generic_string();
    // Links are tested for first because is_fifo follows them: a link to a FIFO would otherwise be
    // listed as a FIFO, and a link replaced by its target's kind would go unnoticed.
    if (entry.is_symlink()) {
      text += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_fifo()) {
      text += " |";
    }
    entries.push_back(text);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Reads a FIFO to its end on a thread of its own while the reporter writes into it.
class FifoReader {
 public:
  explicit FifoReader(fs::path fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          text_ = file_text(fifo_);
          // Set after the text is complete, since finish stops its loop on this flag.
          done_ = true;
        }) {}
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() { finish(); }

  // What was read. A reader that no writer ever met is let go by a writer that writes nothing.
  const std::string& finish() {
    while (!done_) {
      // Without O_NONBLOCK this open could itself wait forever. With it, the call fails while no
      // reader has the FIFO open, and the loop tries again. Once it succeeds, closing the
      // descriptor at once gives a waiting reader its end of file. A reader still busy with the
      // reporter's data loses nothing, as no bytes are added.
      const int descriptor = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) {
        ::close(descriptor);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The destructor calls finish again after an explicit call, and joining a thread twice would
    // throw.
    if (thread_.joinable()) {
      thread_.join();
    }
    return text_;
  }

 private:
  fs::path fifo_;
  std::string text_;
  std::atomic<bool> done_{false};
  // Must stay the last member: members are initialized in declaration order, and the thread starts
  // using the path, the text and the flag as soon as it is constructed.
  std::thread thread_;
};

}  // namespace

// XML_OUTPUT_FILE may name a link: the document goes where the link leads, replaced in one step
// beside the file it replaces, and the link stays. What is not a regular file (a FIFO, a
// device) is written directly.
TESTRUN_CASE(junit_file_through_links_writes_where_they_lead) {
  struct Row {
    std::string label;
    // Builds the row's links and files before the reporter exists; here/test.xml is the path the
    // reporter is always given.
    std::function<void(const fs::path& here, const fs::path& elsewhere)> set_up;
    std::string written;  // relative to the scratch folder; empty: nothing to read back
    std::string fifo;     // relative to the scratch folder: a FIFO read while the run goes on
    // Entries the run may add to those of the set-up; anything else that appears or vanishes fails
    // the row.
    std::vector<std::string> new_entries;
  };
  const std::vector<Row> rows{
      {"a link to a file in another folder",
       [](const fs::path& here, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "test.xml") << "<earlier/>";
         // A relative target is resolved from the folder that holds the link, here, and not from
         // the working directory.
         fs::create_symlink("../elsewhere/test.xml", here / "test.xml");
       },
       "elsewhere/test.xml",
       "",
       {}},
      {"a link that leads nowhere yet: the file it names is created",
       [](const fs::path& here, const fs::path&) {
         fs::create_symlink("../elsewhere/new.xml", here / "test.xml");
       },
       "elsewhere/new.xml",
       "",
       {"elsewhere/new.xml"}},
      {"a chain of links, relative and absolute",
       [](const fs::path& here, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "test.xml") << "<earlier/>";
         fs::create_symlink(elsewhere / "test.xml", here / "middle.xml");
         // Two steps to follow: test.xml leads to middle.xml by a relative name, and that leads to
         // the file by an absolute path.
         fs::create_symlink("middle.xml", here / "test.xml");
       },
       "elsewhere/test.xml",
       "",
       {}},
      {"a link to a FIFO",
       [](const fs::path& here, const fs::path& elsewhere) {
         TESTRUN_ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
         fs::create_symlink("../elsewhere/pipe", here / "test.xml");
       },
       "",
       "elsewhere/pipe",
       {}},
      {"a FIFO named directly",
       [](const fs::path& here, const fs::path&) {
         TESTRUN_ASSERT_EQ(::mkfifo((here / "test.xml").c_str(), 0600), 0);
       },
       "",
       "here/test.xml",
       {}},
      {"a link to a device",
       [](const fs::path& here, const fs::path&) {
         fs::create_symlink("/dev/null", here / "test.xml");
       },
       "",
       "",
       {}},
  };
  testrun::StringOutput expected;
  const auto direct = testrun::make_junit_reporter(expected);
  report_run(*direct);
  for (const Row& row : rows) {
    const fs::path folder = scratch_folder("junit_file_through_links");
    fs::create_directories(folder / "here");
    fs::create_directories(folder / "elsewhere");
    row.set_up(folder / "here", folder / "elsewhere");
    // Taken after the set-up and before the run. Since links are listed with their targets,
    // comparing against it later proves that each link is still a link to the same place.
    std::vector<std::string> entries = tree_entries(folder);
    entries.insert(entries.end(), row.new_entries.begin(), row.new_entries.end());
    std::sort(entries.begin(), entries.end());
    // Declared outside the block below so that it outlives the reporter, and started first because
    // a writer opening the FIFO waits for a reader.
    std::optional<FifoReader> reader;
    if (!row.fifo.empty()) {
      reader.emplace(folder / row.fifo);
    }
    {
      // The reporter is destroyed at the end of this block, before the files are read back and the
      // folder is listed.
      const auto reporter = testrun::make_junit_file_reporter((folder / "here/test.xml").string());
      report_run(*reporter);
    }
    if (reader.has_value()) {
      // Finishing joins the reading thread, so the text is complete before it is compared.
      check_row(row.label + ": read from the FIFO", reader->finish(), expected.text());
    }
    if (!row.written.empty()) {
      check_row(row.label + ": written", file_text(folder / row.written), expected.text());
    }
    check_row(row.label + ": entries", joined(tree_entries(folder)), joined(entries));
  }
  // Had the device been replaced by a finished document, this path would now be a regular file.
  TESTRUN_ASSERT(fs::is_character_file("/dev/null"));
}

TESTRUN_CASE(junit_file_through_links_in_a_loop_is_refused) {
  const fs::path folder = scratch_folder("junit_file_links_in_a_loop");
  fs::create_symlink("b.xml", folder / "a.xml");
  fs::create_symlink("a.xml", folder / "b.xml");
  const std::vector<std::string> entries = tree_entries(folder);
  // Stays as it is if nothing is thrown, so that a missing refusal shows as a readable mismatch.
  std::string refusal = "accepted";
  try {
    // The loop is refused when the reporter is made, before any test would run.
    testrun::make_junit_file_reporter((folder / "a.xml").string());
  } catch (const testrun::IoError& error) {
    refusal = error.description;
  }
  TESTRUN_ASSERT_EQ(refusal, testrun::platform::errno_error(ELOOP).description);
  // Both links must survive the refusal, with nothing created beside them.
  TESTRUN_ASSERT_EQ(joined(tree_entries(folder)), joined(entries));
}
#endif

TESTRUN_CASE(marker_files_exist_while_the_program_works) {
  const fs::path folder = scratch_folder("marker_files");
  const fs::path status = folder / "status";
  const fs::path premature = folder / "premature";
  // An engine may leave the status file of an earlier run; touching it renews it.
  std::ofstream(status).put('x');
  // A year back, so that a renewed time is clearly later even on a file system with coarse time
  // stamps.
  const auto long_ago = fs::last_write_time(status) - std::chrono::hours(24 * 365);
  fs::last_write_time(status, long_ago);
  {
    // The object's lifetime stands for the program's work: its constructor creates the premature
    // exit file and renews the status file, and its destructor removes only the former.
    const testrun::FleetFiles files(FleetSettings{.shard_status_file = status.string(),
                                                  .premature_exit_file = premature.string()});
    TESTRUN_ASSERT(fs::exists(premature));
    TESTRUN_ASSERT(fs::last_write_time(status) > long_ago);
  }
  TESTRUN_ASSERT(!fs::exists(premature));
  // The old content is still there, so renewing the file changed its time without truncating it.
  TESTRUN_ASSERT_EQ(file_text(status), "x");
}
