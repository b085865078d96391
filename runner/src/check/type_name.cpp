/*
 * Demangles a type's name through the C++ ABI library and falls back to the raw name when that
 * fails.
 */
#include "check/type_name.hpp"

#include <cstdlib>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace testrun {

std::string type_name(const std::type_info& type) {
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) {
    std::string name(demangled);
    // __cxa_demangle allocates with malloc, hence free.
    std::free(demangled);
    return name;
  }
#endif
  return type.name();
}

}  // namespace testrun
