// <windows.h> as every platform file takes it: without the min and max macros, which would
// break std::min and std::numeric_limits<...>::max, and without the rarely used parts (sockets,
// cryptography, the shell's dialogs), which cost build time. Windows only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
