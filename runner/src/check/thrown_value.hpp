// The value being handled, named for a message.
#pragma once

#include <optional>
#include <string>

namespace testrun {

// "`type`", followed by " with what() \"text\"" for a std::exception, or by " with the value
// {value}" for a plain value (plain_thrown_value). Call it inside a handler.
std::string describe_current_exception();

// The type of the value being handled, as the compiler names it; "unknown" where it cannot
// tell. Call it inside a handler.
std::string current_exception_type();

// A thrown value that is its own account of what happened.
struct PlainValue {
  std::string type;
  std::string value;  // in its debug form
};

// The value being handled, when it is of a fundamental type, a pointer (a char pointer shows
// its text) or a std::string; none for a class, which its type alone names. Call it inside a
// handler.
std::optional<PlainValue> plain_thrown_value();

}  // namespace testrun
