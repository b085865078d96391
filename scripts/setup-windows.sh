#!/usr/bin/env bash
# Installs the Windows x86-64 cross compiler (with std::thread) and Wine, which runs the
# Windows test programs here; does nothing when both are already there.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix wine wine64)

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
