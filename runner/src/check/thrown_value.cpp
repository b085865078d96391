/*
 * Names the exception being handled by throwing it again inside nested try blocks and seeing which
 * handler takes it. describe_current_exception tries std::exception first, then
 * plain_thrown_value, and falls back to the type alone. The exception being handled is the only
 * input, so a call outside a handler would end the program at the bare throw.
 */
#include "check/thrown_value.hpp"

#include <cstddef>
#include <exception>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include "check/type_name.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun {

namespace {

// The order of the pointer handlers matters. A thrown nullptr also matches the pointer handlers
// below its own, and a char pointer matches the void pointer one, which would show its address and
// not its text.
std::optional<std::string> plain_value_text() {
  // A handler matches a value of its own type, and a thrown pointer converted to a more
  // qualified or a void pointer: these cover every fundamental type and every object pointer.
  try {
    throw;
  } catch (bool value) {
    return debug_repr(value);
  } catch (char value) {
    return debug_repr(value);
  } catch (signed char value) {
    return debug_repr(value);
  } catch (unsigned char value) {
    return debug_repr(value);
  } catch (wchar_t value) {
    return debug_repr(value);
  } catch (char8_t value) {
    return debug_repr(value);
  } catch (char16_t value) {
    return debug_repr(value);
  } catch (char32_t value) {
    return debug_repr(value);
  } catch (short value) {
    return debug_repr(value);
  } catch (unsigned short value) {
    return debug_repr(value);
  } catch (int value) {
    return debug_repr(value);
  } catch (unsigned value) {
    return debug_repr(value);
  } catch (long value) {
    return debug_repr(value);
  } catch (unsigned long value) {
    return debug_repr(value);
  } catch (long long value) {
    return debug_repr(value);
  } catch (unsigned long long value) {
    return debug_repr(value);
  } catch (float value) {
    return debug_repr(value);
  } catch (double value) {
    return debug_repr(value);
  } catch (long double value) {
    return debug_repr(value);
  } catch (std::nullptr_t) {
    return debug_repr(nullptr);
  } catch (const char* text) {
    return debug_repr(text);
  } catch (const volatile void* address) {
    return debug_repr(const_cast<const void*>(address));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string current_exception_type() {
#if defined(__GNUC__) || defined(__clang__)
  // The pointer is null when the runtime has no C++ type to give, and the function then falls
  // through to "unknown".
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    return type_name(*type);
  }
#endif
  return "unknown";
}

std::optional<PlainValue> plain_thrown_value() {
  try {
    throw;
  } catch (const std::string& text) {
    // The standard's own spelling, not the demangled one with its traits and allocator.
    return PlainValue{"std::string", debug_repr(text)};
  } catch (...) {
    // The inner rethrow is over by the time this returns, so current_exception_type still sees the
    // same exception.
    if (std::optional<std::string> value = plain_value_text()) {
      return PlainValue{current_exception_type(), std::move(*value)};
    }
  }
  return std::nullopt;
}

std::string describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& error) {
    std::string type = current_exception_type();
    if (type == "unknown") {
      // std::exception is polymorphic, so typeid gives the type of the object thrown and not that
      // of the reference.
      type = type_name(typeid(error));
    }
    return "`" + type + "` with what() " + quoted(error.what());
  } catch (...) {
    if (const std::optional<PlainValue> plain = plain_thrown_value()) {
      return "`" + plain->type + "` with the value " + plain->value;
    }
    return "`" + current_exception_type() + "`";
  }
}

}  // namespace testrun
