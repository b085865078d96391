#include "reports/stray_output.hpp"

#include "text/utf8.hpp"

namespace testrun {

std::string stray_output_text(const std::vector<StrayOutput>& stray) {
  std::string text;
  for (const StrayOutput& stretch : stray) {
    if (stretch.bytes.empty()) {
      continue;
    }
    text += "---- written while ";
    if (stretch.running.empty()) {
      text += "no test was running";
    } else {
      for (std::size_t i = 0; i < stretch.running.size(); ++i) {
        text += i == 0 ? "`" : ", `";
        text += stretch.running[i];
        text += "`";
      }
      text += stretch.running.size() == 1 ? " was running" : " were running";
    }
    text += " ----\n";
    text += utf8_lossy(stretch.bytes);
    text += "\n";
  }
  return text;
}

}  // namespace testrun
