// A text from outside the program (a setting, an argument) as a refusal shows it: with the
// escapes of its debug form, so that a line break or a terminal escape in the value can
// neither split the message nor forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace testrun {

// The text with quote, backslash and control characters escaped as its debug form escapes them
// ("a\tb", "\u{1b}[0m"), without the enclosing quotes.
std::string escaped_text(std::string_view text);

// The same, appended to out; a debug form puts it between its quotes.
void append_escaped(std::string& out, std::string_view text);

}  // namespace testrun
