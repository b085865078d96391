#!/usr/bin/env bash
# Builds the Windows x86-64 programs with the mingw-w64 cross compiler and runs the test suite
# under Wine. Arguments are passed to ctest (e.g. -R <regex>). Ends with ctest's summary line;
# the exit status is non-zero when the build or a test failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
bash scripts/setup-windows.sh || exit 1

echo "=== windows: configure and build"
if ! { cmake --preset windows >/dev/null && cmake --build --preset windows; }; then
  echo "=== windows: build FAILED"
  exit 1
fi

# Wine runs headless and quiet, in a prefix of this build's own. A WINEDEBUG of the caller's own
# wins: with -all,err+all a program that Wine fails to start shows Wine's one error line.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$PWD/build/windows/wineprefix"
# Without a UTF-8 locale Wine garbles non-ASCII process arguments.
export LANG=C.UTF-8
unset LC_ALL DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

# A persistent server, with the prefix booted before the first test: the services Wine starts
# at boot would otherwise inherit a test's standard error and keep ctest waiting for it to
# close. Killing the server at exit leaves nothing holding this script's output open.
trap 'wineserver -k >/dev/null 2>&1' EXIT
wineserver -p
wineboot -i >/dev/null 2>&1

echo "=== windows: test"
log=$(mktemp)
ctest --preset windows --output-on-failure "$@" 2>&1 | tee "$log"
ctest_status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
rm -f "$log"
if [ -z "$summary" ]; then
  echo "no ctest summary"
  exit 1
fi

# Wine now and then fails to start a program (status 1, no output at all): before the program's
# own code runs, Wine cannot map the shared user data at its fixed address, which something else
# holds already ("failed to map the shared user data: c0000018", shown by err+all in WINEDEBUG).
# (Debian's Wine ships no preloader, which would reserve that address first: the likely reason.)
# Seen once in 249 starts of a trivial C program, so not the runner's. A test
# that failed runs once more; one that then passes is named, so that the flake stays visible,
# and counted as passed. A test that fails twice fails the leg.
if [ "$ctest_status" -ne 0 ]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  echo "=== windows: the failed tests once more"
  log=$(mktemp)
  ctest --preset windows --rerun-failed --output-on-failure 2>&1 | tee "$log"
  ctest_status=${PIPESTATUS[0]}
  again=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [ -z "$again" ]; then
    echo "no ctest summary"
    exit 1
  fi
  still_failed=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$again")
  if [ "$still_failed" -eq 0 ]; then
    echo "windows: every test that failed passed when run again (a flake under Wine)"
  fi
  percent=$(( (total - still_failed) * 100 / total ))
  summary="${percent}% tests passed, ${still_failed} tests failed out of ${total}"
fi
echo "$summary"
[ "$ctest_status" -eq 0 ]
