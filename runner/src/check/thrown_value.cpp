/*
 * Names the exception being handled by rethrowing it and catching it again; with no exception in
 * flight, the rethrow would terminate the program.
 */
#include "check/thrown_value.hpp"

#include <exception>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include "check/type_name.hpp"
#include "testrun/debug_repr.hpp"

namespace testrun {

std::string describe_current_exception() {
  const std::type_info* type = nullptr;
#if defined(__GNUC__) || defined(__clang__)
  // Also gives the type of values that are not a std::exception, which the handlers below cannot
  // name.
  type = abi::__cxa_current_exception_type();
#endif
  std::string what;
  try {
    throw;
  } catch (const std::exception& error) {
    what = " with what() " + quoted(error.what());
    if (type == nullptr) {
      type = &typeid(error);
    }
  } catch (...) {
  }
  return "`" + (type != nullptr ? type_name(*type) : std::string("unknown")) + "`" + what;
}

}  // namespace testrun
