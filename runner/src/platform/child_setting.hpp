// The value of the setting that makes a process one of the runner's children, shared by the
// platforms' halves of child_process: the two pipe ends the child has, the process number of
// the parent that started it and what the caller adds, "{read},{write},{parent}" or
// "{read},{write},{parent},{detail}".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testrun::platform {

std::string child_setting_value(std::intptr_t read_end, std::intptr_t write_end,
                                std::uint64_t parent, std::string_view detail);

struct ChildSettingParts {
  std::intptr_t read_end = 0;
  std::intptr_t write_end = 0;
  std::uint64_t parent = 0;
  std::string_view detail;  // a view of the text parsed
};

// None unless the text starts with three numbers, the two ends differing.
std::optional<ChildSettingParts> child_setting_parts(std::string_view text);

}  // namespace testrun::platform
