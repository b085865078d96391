// The record of stray output, which the capture at the descriptors gathers and every report
// format shows (reports/stray_output.hpp).
#pragma once

#include <string_view>
#include <vector>

#include "text/chunked_bytes.hpp"

namespace testrun {

// Bytes that reached the standard output or error while several cases (or none) were running,
// so that they belong to no single case; running names those cases, in start order.
struct StrayOutput {
  std::vector<std::string_view> running = {};
  ChunkedBytes bytes = {};
};

}  // namespace testrun
