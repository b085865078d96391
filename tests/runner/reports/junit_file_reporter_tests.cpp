// The JUnit file an engine asks for: written beside its place and put there whole when the run
// finishes, through links to where they lead, directly into a FIFO or device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

#include "platform/files.hpp"
#include "reports/junit_file_reporter.hpp"
#include "reports/junit_reporter.hpp"
#include "row_check.hpp"
#include "scratch_folder.hpp"
#include "testrun/table.hpp"
#include "testrun/testrun.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view SOURCE = "tests/runner/reports/junit_file_reporter_tests.cpp";
using testrun::CaseResult;
using testrun::RunTally;
using testrun::TestDescriptor;
using testrun::TestOutcome;

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const TestDescriptor PASSING{
    .name = "passes", .source_path = SOURCE, .kind = testrun::TestKind::integration};
const TestDescriptor FAILING{
    .name = "fails", .source_path = SOURCE, .kind = testrun::TestKind::integration};

// Drives a reporter through a run of one pass and one failure, calling before_finish just
// before the run finishes; returns the run's success.
void report_run(testrun::Reporter& reporter, const std::function<void()>& before_finish = {}) {
  RunTally tally;
  tally.total = 2;
  reporter.run_start(2, std::nullopt);
  reporter.test_start(PASSING);
  reporter.test_result(CaseResult{.descriptor = PASSING}, tally);
  tally.passed = 1;
  reporter.test_start(FAILING);
  reporter.test_result(
      CaseResult{.descriptor = FAILING,
                 .outcome = TestOutcome::Failed,
                 .captured_output = testrun::CapturedOutput("left: 2\nright: 3\n")},
      tally);
  tally.failed = 1;
  tally.elapsed = std::chrono::milliseconds(5);
  if (before_finish) {
    before_finish();
  }
  reporter.run_finish(tally);
}

}  // namespace

TESTRUN_CASE(junit_file_appears_whole_when_the_run_finishes) {
  const fs::path folder = scratch_folder("junit_file_appears_whole");
  const fs::path target = folder / "test.xml";
  testrun::StringOutput expected;
  const auto direct = testrun::make_junit_reporter(expected);
  report_run(*direct);

  const auto reporter = testrun::make_junit_file_reporter(target.string());
  bool target_during_run = true;
  report_run(*reporter, [&] { target_during_run = fs::exists(target); });
  TESTRUN_ASSERT_EQ(target_during_run, false);
  TESTRUN_ASSERT_EQ(file_text(target), expected.text());
  TESTRUN_ASSERT(folder_entries(folder) == std::vector<std::string>{"test.xml"});
}

TESTRUN_CASE(junit_file_replaces_the_document_of_an_earlier_run) {
  const fs::path folder = scratch_folder("junit_file_replaces");
  const fs::path target = folder / "test.xml";
  std::ofstream(target) << "<earlier/>";
  const auto reporter = testrun::make_junit_file_reporter(target.string());
  report_run(*reporter);
  TESTRUN_ASSERT(file_text(target).starts_with("<?xml"));
  TESTRUN_ASSERT(folder_entries(folder) == std::vector<std::string>{"test.xml"});
}

TESTRUN_CASE(junit_file_of_an_unfinished_run_leaves_nothing) {
  const fs::path folder = scratch_folder("junit_file_unfinished");
  {
    const auto reporter = testrun::make_junit_file_reporter((folder / "test.xml").string());
    reporter->run_start(1, std::nullopt);
    reporter->test_result(CaseResult{.descriptor = PASSING}, RunTally{});
  }
  TESTRUN_ASSERT(folder_entries(folder).empty());
}

#ifndef _WIN32
namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& piece : texts) {
    text += "[" + piece + "]";
  }
  return text;
}

// Every entry of the folder and of its subfolders, links as links: "name" for a file, "name ->
// target" for a link, "name |" for a FIFO.
std::vector<std::string> tree_entries(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string text = entry.path().lexically_relative(folder).generic_string();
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
          done_ = true;
        }) {}
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() { finish(); }

  // What was read. A reader that no writer ever met is let go by a writer that writes nothing.
  const std::string& finish() {
    while (!done_) {
      const int descriptor = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) {
        ::close(descriptor);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) {
      thread_.join();
    }
    return text_;
  }

 private:
  fs::path fifo_;
  std::string text_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

// XML_OUTPUT_FILE may name a link: the document goes where the link leads, replaced in one step
// beside the file it replaces, and the link stays. What is not a regular file (a FIFO, a
// device) is written directly.
TESTRUN_CASE(junit_file_through_links_writes_where_they_lead) {
  struct Row {
    std::string label;
    std::function<void(const fs::path& here, const fs::path& elsewhere)> set_up;
    std::string written;  // relative to the scratch folder; empty: nothing to read back
    std::string fifo;     // relative to the scratch folder: a FIFO read while the run goes on
    std::vector<std::string> new_entries;
  };
  const std::vector<Row> rows{
      {"a link to a file in another folder",
       [](const fs::path& here, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "test.xml") << "<earlier/>";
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
    std::vector<std::string> entries = tree_entries(folder);
    entries.insert(entries.end(), row.new_entries.begin(), row.new_entries.end());
    std::sort(entries.begin(), entries.end());
    std::optional<FifoReader> reader;
    if (!row.fifo.empty()) {
      reader.emplace(folder / row.fifo);
    }
    {
      const auto reporter = testrun::make_junit_file_reporter((folder / "here/test.xml").string());
      report_run(*reporter);
    }
    if (reader.has_value()) {
      check_row(row.label + ": read from the FIFO", reader->finish(), expected.text());
    }
    if (!row.written.empty()) {
      check_row(row.label + ": written", file_text(folder / row.written), expected.text());
    }
    check_row(row.label + ": entries", joined(tree_entries(folder)), joined(entries));
  }
  TESTRUN_ASSERT(fs::is_character_file("/dev/null"));
}

TESTRUN_CASE(junit_file_through_links_in_a_loop_is_refused) {
  const fs::path folder = scratch_folder("junit_file_links_in_a_loop");
  fs::create_symlink("b.xml", folder / "a.xml");
  fs::create_symlink("a.xml", folder / "b.xml");
  const std::vector<std::string> entries = tree_entries(folder);
  std::string refusal = "accepted";
  try {
    testrun::make_junit_file_reporter((folder / "a.xml").string());
  } catch (const testrun::IoError& error) {
    refusal = error.description;
  }
  TESTRUN_ASSERT_EQ(refusal, testrun::platform::errno_error(ELOOP).description);
  TESTRUN_ASSERT_EQ(joined(tree_entries(folder)), joined(entries));
}
#endif
