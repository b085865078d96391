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

// The text escaped as escaped_text escapes it, and each byte of a sequence that is not UTF-8
// as "\x" and two hexadecimal digits ("caf\xe9"): a message that shows bytes from outside is
// UTF-8 itself, and says which bytes they were.
std::string escaped_bytes(std::string_view bytes);

}  // namespace testrun
