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

# The timeline's viewers for the e2e suite (tests/e2e/trace_readers): Node.js with npm and
# Chromium, then the packages its package-lock.json pins, again whenever the lock changes.
if [ $# -eq 0 ] || [ "$*" = bench ]; then
  viewer_tools=()
  command -v node >/dev/null 2>&1 || viewer_tools+=(nodejs)
  command -v npm >/dev/null 2>&1 || viewer_tools+=(npm)
  command -v chromium >/dev/null 2>&1 || viewer_tools+=(chromium)
  if [ ${#viewer_tools[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${viewer_tools[@]}" >/dev/null
  fi
  viewers="$(cd "$(dirname "$0")/../tests/e2e/trace_readers" && pwd)"
  if ! cmp -s "$viewers/package-lock.json" "$viewers/node_modules/.installed-lock.json"; then
    (cd "$viewers" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
      cp package-lock.json node_modules/.installed-lock.json)
  fi
fi

# The JUnit readers for the e2e suite (tests/e2e/check_junit_readers.py): Debian's junitparser,
# Node.js with npm, and the packages tests/e2e/junit_readers/package-lock.json pins, installed
# under build/junit-readers again whenever the lock changes.
if [ $# -eq 0 ] || [ "$*" = bench ]; then
  reader_tools=()
  dpkg -s python3-junitparser >/dev/null 2>&1 || reader_tools+=(python3-junitparser)
  command -v node >/dev/null 2>&1 || reader_tools+=(nodejs)
  command -v npm >/dev/null 2>&1 || reader_tools+=(npm)
  if [ ${#reader_tools[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${reader_tools[@]}" >/dev/null
  fi
  root="$(cd "$(dirname "$0")/.." && pwd)"
  readers="$root/build/junit-readers"
  if ! cmp -s "$root/tests/e2e/junit_readers/package-lock.json" \
      "$readers/node_modules/.installed-lock.json"; then
    mkdir -p "$readers"
    cp "$root/tests/e2e/junit_readers/package.json" "$root/tests/e2e/junit_readers/package-lock.json" \
      "$readers/"
    (cd "$readers" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
      cp package-lock.json node_modules/.installed-lock.json)
  fi
fi
