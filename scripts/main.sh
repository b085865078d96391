#!/usr/bin/env bash
# The main job: builds the dashboard projection test program and runs it. Arguments are
# passed to the test program (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target dashboard_projection_tests >/dev/null
exec build/release/crates/app/dashboard_projection_tests "$@"
