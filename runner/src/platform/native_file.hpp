// How the platform names an open file: a file descriptor on POSIX, a HANDLE on Windows.
#pragma once

#include <cstdint>

namespace testrun::platform {

using NativeFile = std::intptr_t;

}  // namespace testrun::platform
