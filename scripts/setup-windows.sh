#!/usr/bin/env bash
# Installs the Windows x86-64 cross compiler (with std::thread) and Wine, which runs the
# Windows test programs here; does nothing when both are already there.
set -euo pipefail
exec bash "$(dirname "$0")/setup.sh" g++-mingw-w64-x86-64-posix wine wine64
