// The file through which the runner's thread names a worker whose case has run a while: it never
// stands on a standard descriptor a case freed, a thread that named itself keeps its name, and
// a number that went to another file is left alone.
#include <atomic>
#include <fstream>
#include <functional>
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

// A thread as a worker is to the runner's thread: it gives its system number, then waits while
// the calling thread does what it is given, and reports the name it has after that. What is
// given may have the thread name itself meanwhile, as a case may.
struct WorkerLike {
  int id;
  std::function<void(const std::string&)> name_itself;
};

std::string name_after(const std::function<void(const WorkerLike&)>& meanwhile) {
  std::atomic<int> id{0};
  std::atomic<bool> done{false};
  std::atomic<const std::string*> own_name{nullptr};
  std::string name;
  std::thread worker([&] {
    id = platform::current_system_thread_id();
    while (!done) {
      if (const std::string* wanted = own_name.load()) {
        platform::set_current_thread_name(*wanted);
        own_name = nullptr;
      }
      std::this_thread::yield();
    }
    name = system_name_of_this_thread();
  });
  while (id == 0) {
    std::this_thread::yield();
  }
  meanwhile(WorkerLike{id, [&](const std::string& wanted) {
                         own_name = &wanted;
                         while (own_name.load() != nullptr) {
                           std::this_thread::yield();
                         }
                       }});
  done = true;
  worker.join();
  return name;
}

}  // namespace

TESTRUN_CASE(name_file_moves_off_a_freed_standard_descriptor) {
  // Standard input stands for a standard descriptor a case closed: the lowest free number.
  const int saved_input = fcntl(0, F_DUPFD_CLOEXEC, 3);
  TESTRUN_ASSERT(saved_input >= 0);
  TESTRUN_ASSERT_EQ(close(0), 0);
  std::optional<platform::ThreadNameFile> file;
  bool input_still_free = false;
  name_after([&](const WorkerLike& worker) {
    file = platform::open_thread_name_file(worker.id);
    input_still_free = fcntl(0, F_GETFD) < 0;
  });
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
    std::string own_name;  // what the thread names itself after its first name was read
    bool renamed;
    std::string name_after;  // Linux keeps 15 bytes
  } rows[] = {
      {"first name", "", true, "renamed_thread_"},
      {"named itself meanwhile", "its_own_name", false, "its_own_name"},
  };
  for (const Row& row : rows) {
    bool renamed = false;
    const std::string name = name_after([&](const WorkerLike& worker) {
      std::optional<platform::ThreadNameFile> file = platform::open_thread_name_file(worker.id);
      TESTRUN_ASSERT(file.has_value());
      const std::string first_name = platform::thread_name(*file);
      TESTRUN_ASSERT(!first_name.empty());
      if (!row.own_name.empty()) {
        worker.name_itself(row.own_name);
      }
      renamed = platform::rename_thread(*file, first_name, "renamed_thread_of_the_test");
      platform::close_thread_name_file(*file);
    });
    check_row(row.label + ": renamed", renamed, row.renamed);
    check_row(row.label + ": name after", name, row.name_after);
  }
}

TESTRUN_CASE(renaming_through_a_number_another_file_took_writes_nothing) {
  const std::string path = (testrun::temp_dir() / "took_the_number.txt").string();
  std::string first_name;
  int other = -1;
  int number = -1;
  const std::string name = name_after([&](const WorkerLike& worker) {
    std::optional<platform::ThreadNameFile> file = platform::open_thread_name_file(worker.id);
    TESTRUN_ASSERT(file.has_value());
    number = file->descriptor;
    first_name = platform::thread_name(*file);
    // As a case that closed it, where the runner's descriptors are not guarded, and then opened
    // a file of its own.
    const platform::ThreadNameFile stale = *file;
    platform::close_thread_name_file(*file);
    other = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    platform::rename_thread(stale, first_name, "must_not_be_written");
  });
  TESTRUN_ASSERT(number >= 3);
  TESTRUN_ASSERT_EQ(other, number);
  close(other);
  TESTRUN_ASSERT_EQ(file_text(path), std::string());
  TESTRUN_ASSERT_EQ(name, first_name);
}
