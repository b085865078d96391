/*
 * Keeps a chain of context entries per thread, linked through their outer pointers, and turns it
 * into text when a check fails. Entering makes an entry the head of the chain and leaving puts its
 * outer one back, so entries must be left in the reverse order of entering. context_text has each
 * entry write its own part and indents the result.
 */
#include "check/context.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

#include "check/debug_out.hpp"
#include "testrun/detail/context.hpp"
#include "text/spaces.hpp"

namespace testrun {

namespace {

thread_local const detail::ContextEntry* innermost_context = nullptr;
// Set while the context is written, so that a check failing in a part adds none of its own.
thread_local bool writing_context = false;

constexpr std::string_view THREW_LINE = "(not shown: writing this context threw)";

class WritingContext {
 public:
  WritingContext() noexcept { writing_context = true; }
  WritingContext(const WritingContext&) = delete;
  WritingContext& operator=(const WritingContext&) = delete;
  ~WritingContext() { writing_context = false; }
};

void append_indented_lines(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out += "\n  ";
    // The text "a\nb" becomes two indented lines, and an empty text still gives one blank indented
    // line.
    out += text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos) {
      return;
    }
    start = end + 1;
  }
}

// Where an argument as the preprocessor stringified it ends: at a comma outside parentheses and
// literals, or at the end of the text.
std::size_t argument_end(std::string_view text, std::size_t from) {
  int depth = 0;
  char quote = '\0';
  std::size_t at = from;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != '\0') {
      if (c == '\\') {
        // Steps over the escaped character, so that an escaped quote does not end the literal. A
        // backslash at the very end takes the position past the text, which the return value
        // clamps.
        ++at;
      } else if (c == quote) {
        quote = '\0';
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
  }
  return at < text.size() ? at : text.size();
}

}  // namespace

namespace detail {

const ContextEntry* enter_context(const ContextEntry& entry) noexcept {
  // leave_context restores entry.outer, so the pointer returned here has to be in that field by
  // then.
  const ContextEntry* outer = innermost_context;
  innermost_context = &entry;
  return outer;
}

void leave_context(const ContextEntry& entry) noexcept {
  innermost_context = entry.outer;
}

void write_capture_name(DebugOut& out, const char* expressions, std::size_t index) {
  const std::string_view text(expressions);
  std::size_t start = 0;
  // For "a, f(b, c), d" and index 1, the first argument ends at 1, so start becomes 2; the next
  // end is 10, as the comma at 6 lies inside parentheses.
  for (std::size_t skipped = 0; skipped < index && start < text.size(); ++skipped) {
    start = argument_end(text, start) + 1;
  }
  // Skipping the last argument leaves start one past the size, where substr would throw; clamped,
  // the name is just empty.
  start = start < text.size() ? start : text.size();
  out.text += without_spaces_around(text.substr(start, argument_end(text, start) - start));
  out.text += " = ";
}

}  // namespace detail

std::string context_text() {
  if (innermost_context == nullptr || writing_context) {
    return {};
  }
  const WritingContext writing;
  std::vector<const detail::ContextEntry*> entries;
  for (const detail::ContextEntry* entry = innermost_context; entry != nullptr;
       entry = entry->outer) {
    entries.push_back(entry);
  }
  std::string text = "\ncontext:";
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    detail::DebugOut out;
    try {
      (*entry)->write(out, **entry);
    } catch (...) {
      // Replaces whatever the entry had written before it threw, and the loop goes on with the
      // entries inside it.
      out.text = THREW_LINE;
    }
    append_indented_lines(text, out.text);
  }
  return text;
}

}  // namespace testrun
