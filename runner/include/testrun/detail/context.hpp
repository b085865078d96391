// The machinery behind TESTRUN_INFO and TESTRUN_CAPTURE (testrun/check.hpp). A scope links an
// entry into the calling thread's list of context for as long as it lives; the entry writes its
// parts only when a check fails, so a check that passes costs the two links and nothing more.
#pragma once

#include <cstddef>

#include "testrun/debug_form.hpp"

// A name of its own for each use of a macro that declares a variable.
#define TESTRUN_DETAIL_JOIN_AGAIN(first, second) first##second
#define TESTRUN_DETAIL_JOIN(first, second) TESTRUN_DETAIL_JOIN_AGAIN(first, second)
#define TESTRUN_DETAIL_UNIQUE(prefix) TESTRUN_DETAIL_JOIN(prefix, __COUNTER__)

namespace testrun::detail {

// One scope of context, linked to the scope it stands in.
struct ContextEntry {
  void (*write)(DebugOut& out, const ContextEntry& entry);
  const ContextEntry* outer;
};

// Links the entry in as the calling thread's innermost context; returns the entry it stands in.
const ContextEntry* enter_context(const ContextEntry& entry) noexcept;
// Unlinks the calling thread's innermost entry, which is this one.
void leave_context(const ContextEntry& entry) noexcept;

template <typename Writer>
class ContextScope : private ContextEntry {
 public:
  explicit ContextScope(Writer writer) noexcept
      : ContextEntry{&write_entry, nullptr}, writer_(writer) {
    outer = enter_context(*this);
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  ~ContextScope() { leave_context(*this); }

 private:
  static void write_entry(DebugOut& out, const ContextEntry& entry) {
    static_cast<const ContextScope&>(entry).writer_(out);
  }

  Writer writer_;
};

// A part of TESTRUN_INFO: a text as it is, any other value in its debug form.
template <typename Part>
void write_part(DebugOut& out, const Part& part) {
  if constexpr (text_like<Part>) {
    write_text(out, part, false);
  } else {
    write_debug(out, part);
  }
}

template <typename... Parts>
void write_parts(DebugOut& out, const Parts&... parts) {
  (write_part(out, parts), ...);
}

// Writes "{expression} = " for the expression at index in the expressions of TESTRUN_CAPTURE as
// the preprocessor wrote them, separated by commas outside parentheses and literals.
void write_capture_name(DebugOut& out, const char* expressions, std::size_t index);

// One line per value: "{expression} = {debug form}".
template <typename... Values>
void write_captures(DebugOut& out, const char* expressions, const Values&... values) {
  std::size_t index = 0;
  ((index > 0 ? write_literal(out, "\n") : void(), write_capture_name(out, expressions, index++),
    write_debug(out, values)),
   ...);
}

}  // namespace testrun::detail
