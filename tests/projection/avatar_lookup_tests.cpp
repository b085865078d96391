// The avatar lookup against a real data folder: main points XDG_DATA_HOME at a fresh temporary
// folder before any case runs, and removes it at exit. Each case uses file names of its own, so
// the cases may run at the same time.
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "dashboard/projection.hpp"
#include "projection_checks.hpp"
#include "testrun/testrun.hpp"

namespace fs = std::filesystem;
using dashboard::OptionalText;
using projection_checks::check_row;

namespace {

// Works once main has set XDG_DATA_HOME: a null getenv result must not reach the path constructor,
// so a static initializer in this file could not call it.
fs::path data_folder() {
  return fs::path(std::getenv("XDG_DATA_HOME"));
}

fs::path avatar_folder() {
  return data_folder() / "Querlin" / "avatars";
}

// Parent folders are not created, so a caller makes them first. A failed open leaves the stream in
// a failed state, which makes the single check after the write cover the open as well.
void create_file(const fs::path& path) {
  std::ofstream file(path);
  file << "png";
  TESTRUN_ASSERT(file.good());
}

std::string text_of(const fs::path& path) {
  return path.string();
}

// What is put in the avatar folder before the lookup.
enum class Entry { none, file, directory, link_to_file, dangling_link };

}  // namespace

// The lookup asks whether an entry exists, not whether it is a regular file: a directory counts as
// found, and a link counts by what it points to.
TESTRUN_CASE(avatar_lookup_finds_entries_of_the_avatar_folder) {
  create_file(avatar_folder() / "link-target.bin");
  struct Row {
    std::string_view label;
    std::string avatar_id;
    Entry entry;  // created as "{avatar_id}.png"
    bool found;
  };
  // An id is a literal name part, neither trimmed nor interpreted. The empty id leads to ".png",
  // and ".." leads to "...png", an ordinary file name and not the parent folder.
  const Row rows[] = {
      {"file", "cust-123", Entry::file, true},
      {"directory", "dir-avatar", Entry::directory, true},
      {"missing file", "missing-avatar", Entry::none, false},
      {"empty id looks for .png", "", Entry::file, true},
      {"link to a file", "linked-avatar", Entry::link_to_file, true},
      {"dangling link", "dangling-avatar", Entry::dangling_link, false},
      {"spaces kept", " spaced ", Entry::file, true},
      {"dots kept", "..", Entry::file, true},
  };
  for (const Row& row : rows) {
    // The parentheses matter: the extension must join the id before the path is built, or ".png"
    // would become a component of its own.
    const fs::path expected = avatar_folder() / (row.avatar_id + ".png");
    switch (row.entry) {
      case Entry::none:
        break;
      case Entry::file:
        create_file(expected);
        break;
      case Entry::directory:
        fs::create_directory(expected);
        break;
      case Entry::link_to_file:
        // A relative link target is resolved from the folder that holds the link, so this one
        // reaches the link-target.bin created at the top of the case.
        fs::create_symlink("link-target.bin", expected);
        break;
      case Entry::dangling_link:
        fs::create_symlink("no-such-target.bin", expected);
        break;
    }
    const OptionalText expected_path =
        row.found ? OptionalText(text_of(expected)) : OptionalText(std::nullopt);
    check_row(row.label, dashboard::cached_avatar_path(row.avatar_id), expected_path);
  }
}

// Each rejected id has a real file that a careless lookup would reach, so an absent result shows
// that the id was refused and not that the file was missing.
TESTRUN_CASE(avatar_lookup_rejects_ids_that_leave_the_folder) {
  fs::create_directory(avatar_folder() / "sub");
  create_file(avatar_folder() / "sub" / "inner.png");
  create_file(data_folder() / "Querlin" / "outer.png");
  create_file(avatar_folder() / "back\\slash.png");
  create_file(avatar_folder() / "c:colon.png");
  // The NUL rows need "cut": a system call given "cut\0.png" stops at the NUL and would open this
  // file. The absolute path row needs "cut.png", since an absolute right-hand side of the path
  // operator replaces the avatar folder.
  create_file(avatar_folder() / "cut");
  create_file(avatar_folder() / "cut.png");
  struct Row {
    std::string_view label;
    std::string avatar_id;
  };
  // The lengths 4 and 8 keep the NUL inside the string; without them the constructor would stop at
  // the NUL and the id would be plain "cut".
  const Row rows[] = {
      {"slash into a subfolder", "sub/inner"},
      {"parent folder", "../outer"},
      {"absolute path", (avatar_folder() / "cut").string()},
      {"backslash", "back\\slash"},
      {"colon", "c:colon"},
      {"nul cutting the name", std::string("cut\0", 4)},
      {"nul before the extension", std::string("cut\0.png", 8)},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::cached_avatar_path(row.avatar_id), OptionalText());
  }
}

// On a file system that ignores case, case-avatar.png would name the file created here, so the
// "other case" row depends on one that tells them apart.
TESTRUN_CASE(avatar_lookup_takes_the_id_as_stored) {
  create_file(avatar_folder() / "Case-Avatar.png");
  create_file(avatar_folder() / "\xFF-raw.png");
  struct Row {
    std::string_view label;
    std::string avatar_id;
    OptionalText expected;
  };
  // The last row's result is text for display: the byte FF comes back as the three bytes EF BF BD,
  // so that text no longer names the file on disk.
  const Row rows[] = {
      {"same case", "Case-Avatar", text_of(avatar_folder() / "Case-Avatar.png")},
      {"other case", "case-avatar", std::nullopt},
      {"not trimmed", " Case-Avatar", std::nullopt},
      {"extension not added twice", "Case-Avatar.png", std::nullopt},
      {"invalid byte shown as U+FFFD", "\xFF-raw",
       text_of(avatar_folder()) + "/\xEF\xBF\xBD-raw.png"},
  };
  for (const Row& row : rows) {
    check_row(row.label, dashboard::cached_avatar_path(row.avatar_id), row.expected);
  }
}

// Looks up the same id before creation, after creation and after removal, so remembering either a
// miss or a hit between calls would fail here.
TESTRUN_CASE(avatar_lookup_sees_each_change_of_the_folder) {
  const fs::path file = avatar_folder() / "changing.png";
  TESTRUN_ASSERT(!dashboard::cached_avatar_path("changing").has_value());
  create_file(file);
  TESTRUN_ASSERT_EQ(dashboard::cached_avatar_path("changing"), OptionalText(text_of(file)));
  fs::remove(file);
  TESTRUN_ASSERT(!dashboard::cached_avatar_path("changing").has_value());
}

TESTRUN_CASE(avatars_folder_lies_under_the_data_folder) {
  TESTRUN_ASSERT_EQ(dashboard::avatars_folder().value_or("none").string(),
                    (data_folder() / "Querlin" / "avatars").string());
}

// The bare snapshot has no note, so the card stays at MissingNote even though its avatar was
// found.
TESTRUN_CASE(card_gets_the_avatar_path_without_changing_its_state) {
  create_file(avatar_folder() / "card-avatar.png");
  dashboard::OrderSnapshot snapshot = projection_checks::bare_snapshot("r-4", "Ari");
  snapshot.avatar_id = "card-avatar";
  const std::array snapshots{snapshot};
  const auto cards = dashboard::project_snapshot(snapshots, "", dashboard::Instant{});
  const auto& card = testrun::element_at(cards, 0);
  TESTRUN_ASSERT_EQ(card.avatar_path, OptionalText(text_of(avatar_folder() / "card-avatar.png")));
  TESTRUN_ASSERT_EQ(card.avatar_id, OptionalText("card-avatar"));
  TESTRUN_ASSERT_EQ(card.state, dashboard::CardState::MissingNote);
}

namespace {

// Kept at namespace scope because an atexit handler takes no arguments. It is constructed before
// main registers the handler, so it is destroyed after the handler has run.
fs::path temporary_data_folder;

// Uses the error_code overload because an exception that leaves an exit handler ends the program
// through std::terminate.
void remove_temporary_data_folder() {
  std::error_code ignored;
  fs::remove_all(temporary_data_folder, ignored);
}

}  // namespace

// The order counts: the folder must exist before its removal is registered, and the environment
// must be set before run_all, since cases read it and may run in parallel.
int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "avatar-lookup-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name from
  // here on. On failure nothing has been created or registered yet.
  if (mkdtemp(pattern.data()) == nullptr) {
    return 101;
  }
  temporary_data_folder = pattern;
  std::atexit(remove_temporary_data_folder);
  fs::create_directories(temporary_data_folder / "Querlin" / "avatars");
  setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  return testrun::run_all(argc, argv);
}
