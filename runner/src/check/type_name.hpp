// The readable name of a type, for messages about thrown values.
#pragma once

#include <string>
#include <typeinfo>

namespace testrun {

// The demangled name where the compiler's runtime offers demangling, else the raw name.
std::string type_name(const std::type_info& type);

}  // namespace testrun
