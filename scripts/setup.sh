#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need; with "bench", those and the
# packages the benchmarks build against and run with (the peer runners, /usr/bin/time, strace);
# or the packages named as arguments. Does nothing when all are already there.
set -euo pipefail

default=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
         python3 unicode-data libxml2-utils libxml2-dev)
bench=(catch2 doctest-dev time strace)

packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=("${default[@]}")
elif [ ${#packages[@]} -eq 1 ] && [ "${packages[0]}" = bench ]; then
  packages=("${default[@]}" "${bench[@]}")
fi

# Installs those of the Debian packages named that are not there yet.
install_missing() {
  local missing=() package sudo=""
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Installs the npm packages that FOLDER's package-lock.json pins into FOLDER/node_modules, again
# whenever the lock changes.
install_locked_npm_packages() {
  local folder=$1
  cmp -s "$folder/package-lock.json" "$folder/node_modules/.installed-lock.json" && return 0
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
    cp package-lock.json node_modules/.installed-lock.json)
}

install_missing "${packages[@]}"

# The readers of the runner's reports for the e2e suite: the timeline's viewers
# (tests/e2e/trace_readers: Chromium and npm packages, installed beside their script, which
# Node.js resolves them from) and the JUnit readers (tests/e2e/check_junit_readers.py: Debian's
# junitparser and npm packages, installed under build/junit-readers).
if [ $# -eq 0 ] || [ "$*" = bench ]; then
  tools=(python3-junitparser)
  command -v node >/dev/null 2>&1 || tools+=(nodejs)
  command -v npm >/dev/null 2>&1 || tools+=(npm)
  command -v chromium >/dev/null 2>&1 || tools+=(chromium)
  install_missing "${tools[@]}"
  root="$(cd "$(dirname "$0")/.." && pwd)"
  install_locked_npm_packages "$root/tests/e2e/trace_readers"
  mkdir -p "$root/build/junit-readers"
  cp "$root/tests/e2e/junit_readers/package.json" "$root/tests/e2e/junit_readers/package-lock.json" \
    "$root/build/junit-readers/"
  install_locked_npm_packages "$root/build/junit-readers"
fi
