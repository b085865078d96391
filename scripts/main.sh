#!/usr/bin/env bash
# The main job: builds the dashboard projection test program (release build) and runs it.
# Arguments are passed to the test program (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
log=$(mktemp)
if ! { cmake --preset release && cmake --build --preset release --target dashboard_projection_tests; } \
    >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
exec build/release/crates/app/dashboard_projection_tests "$@"
