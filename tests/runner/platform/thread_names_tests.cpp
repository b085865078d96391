// The file through which the runner's thread names a worker whose case has run a while: it never
// stands on a standard descriptor a case freed, and a number that went to another file is left
// alone.
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "row_check.hpp"
#include "testrun/check.hpp"
#include "testrun/temp_dir.hpp"
#include "testrun/testrun.hpp"

namespace {

namespace platform = testrun::platform;

std::string system_name_of_this_thread() {
  std::string name;
  std::ifstream comm("/proc/thread-self/comm");
  std::getline(comm, name);
  return name;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TESTRUN_CASE(name_file_moves_off_a_freed_standard_descriptor) {
  // Standard input stands for a standard descriptor a case closed: the lowest free number.
  const int saved_input = fcntl(0, F_DUPFD_CLOEXEC, 3);
  TESTRUN_ASSERT(saved_input >= 0);
  TESTRUN_ASSERT_EQ(close(0), 0);
  std::optional<platform::ThreadNameFile> file;
  std::thread opening([&] { file = platform::open_thread_name_file(); });
  opening.join();
  const bool input_still_free = fcntl(0, F_GETFD) < 0;
  TESTRUN_ASSERT_EQ(dup2(saved_input, 0), 0);
  close(saved_input);
  TESTRUN_ASSERT(file.has_value());
  TESTRUN_ASSERT(file->descriptor >= 3);
  TESTRUN_ASSERT_AS(input_still_free, "descriptor 0 is free again once the file has moved up");
  TESTRUN_ASSERT_EQ(fcntl(file->descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  platform::close_thread_name_file(*file);
}

TESTRUN_CASE(a_thread_is_renamed_only_from_the_name_it_started_with) {
  const struct Row {
    std::string label;
    std::string own_name;  // what the thread names itself first; empty: nothing
    std::string to;
    bool renamed;
    std::string name_after;  // Linux keeps 15 bytes
  } rows[] = {
      {"first name", "", "renamed_thread_of_the_test", true, "renamed_thread_"},
      {"named itself meanwhile", "its_own_name", "renamed_thread", false, "its_own_name"},
  };
  for (const Row& row : rows) {
    bool renamed = false;
    std::string name_after;
    std::thread named([&] {
      const std::string first_name = platform::current_thread_name();
      std::optional<platform::ThreadNameFile> file = platform::open_thread_name_file();
      if (!file.has_value()) {
        return;
      }
      if (!row.own_name.empty()) {
        platform::set_current_thread_name(row.own_name);
      }
      renamed = platform::rename_thread(*file, first_name, row.to);
      name_after = system_name_of_this_thread();
      platform::close_thread_name_file(*file);
    });
    named.join();
    check_row(row.label + ": renamed", renamed, row.renamed);
    check_row(row.label + ": name after", name_after, row.name_after);
  }
}

TESTRUN_CASE(renaming_through_a_number_another_file_took_writes_nothing) {
  const std::string path = (testrun::temp_dir() / "took_the_number.txt").string();
  std::string name_after;
  std::string name_before;
  int other = -1;
  int number = -1;
  std::thread named([&] {
    std::optional<platform::ThreadNameFile> file = platform::open_thread_name_file();
    if (!file.has_value()) {
      return;
    }
    name_before = system_name_of_this_thread();
    number = file->descriptor;
    // As a case that closed it, where the runner's descriptors are not guarded, and then opened
    // a file of its own.
    platform::ThreadNameFile stale = *file;
    platform::close_thread_name_file(*file);
    other = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string first_name = platform::current_thread_name();
    platform::rename_thread(stale, first_name, "must_not_be_written");
    name_after = system_name_of_this_thread();
  });
  named.join();
  TESTRUN_ASSERT(number >= 3);
  TESTRUN_ASSERT_EQ(other, number);
  close(other);
  TESTRUN_ASSERT_EQ(file_text(path), std::string());
  TESTRUN_ASSERT_EQ(name_after, name_before);
}
