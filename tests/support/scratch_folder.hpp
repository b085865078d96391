// Files a test case writes and reads back: a folder of the case's own in the program's
// temporary folder, and the whole text of a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "testrun/temp_dir.hpp"

// A folder of this case's own inside the program's temporary folder, emptied first.
inline std::filesystem::path scratch_folder(std::string_view case_name) {
  const std::filesystem::path folder = testrun::temp_dir() / case_name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
