// Environment settings for a test of the runner's parse or selection, read from a map rather than
// the process's own environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run_options.hpp"

inline testrun::EnvironmentLookup settings_lookup(std::map<std::string, std::string> settings) {
  return [settings = std::move(settings)](std::string_view name) -> std::optional<std::string> {
    const auto found = settings.find(std::string(name));
    if (found == settings.end()) {
      return std::nullopt;
    }
    return found->second;
  };
}
