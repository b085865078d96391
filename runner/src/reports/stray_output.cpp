/*
 * Turns stretches of stray bytes into headed text blocks and hands each piece to a callback as
 * soon as it is made. The string form collects those same pieces, so both give the same text.
 */
#include "reports/stray_output.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace testrun {

void stray_output_pieces(const std::vector<StrayOutput>& stray,
                         const std::function<void(std::string_view)>& emit) {
  for (const StrayOutput& stretch : stray) {
    // A stretch without bytes gets no heading either, which keeps has_stray_output in step with
    // the text.
    if (stretch.bytes.empty()) {
      continue;
    }
    std::string heading = "---- written while ";
    if (stretch.running.empty()) {
      heading += "no test was running";
    } else {
      for (std::size_t i = 0; i < stretch.running.size(); ++i) {
        heading += i == 0 ? "`" : ", `";
        heading += stretch.running[i];
        heading += "`";
      }
      heading += stretch.running.size() == 1 ? " was running" : " were running";
    }
    heading += " ----\n";
    // The view points into a local string, so emit must use or copy it before returning.
    emit(heading);
    utf8_lossy_pieces(stretch.bytes, emit);
    emit("\n");
  }
}

std::string stray_output_text(const std::vector<StrayOutput>& stray) {
  std::string text;
  stray_output_pieces(stray, [&](std::string_view piece) { text += piece; });
  return text;
}

bool has_stray_output(const std::vector<StrayOutput>& stray) {
  return std::any_of(stray.begin(), stray.end(),
                     [](const StrayOutput& stretch) { return !stretch.bytes.empty(); });
}

}  // namespace testrun
