#!/usr/bin/env bash
# The bazel leg: Bazel runs already built test programs as sh_test targets of 3 shards each,
# offline, and Bazel's own outputs show that every case ran in exactly one shard, that Bazel
# took the runner's JUnit files as its test.xml, that a failing case fails its target and that
# Bazel's test filter reaches the runner. Ends with "bazel: passed" or "bazel: FAILED".
set -uo pipefail
cd "$(dirname "$0")/../.."
source_root=$PWD
bash scripts/setup.sh bazel-bootstrap || exit 1

echo "=== bazel: build the test programs (dev preset)"
if ! { cmake --preset dev >/dev/null &&
       cmake --build --preset dev --target dashboard_projection_tests fixture_mixed_outcomes; }; then
  echo "bazel: FAILED (build)"
  exit 1
fi

top=$source_root/build/bazel
workspace=$top/workspace
# A private output root, removed afterwards; no user's own settings take part.
bazel_command=(bazel --nohome_rc "--output_user_root=$top/root" --max_idle_secs=120)
remove_top() {
  [ -d "$top" ] || return 0
  chmod -R u+w "$top" 2>/dev/null
  rm -rf "$top"
}
finish() {
  [ -d "$workspace" ] && (cd "$workspace" && "${bazel_command[@]}" shutdown >/dev/null 2>&1)
  remove_top
}
trap finish EXIT
remove_top
mkdir -p "$workspace"
cp -R tests/bazel/workspace/. "$workspace"
cp build/dev/crates/app/dashboard_projection_tests build/dev/tests/fixtures/fixture_mixed_outcomes \
  "$workspace"
# Bazel 4 fetches these three repositories even for an sh_test; local stand-ins keep it offline.
# Its overrides take absolute paths only, so the settings are written here.
{
  for repository in rules_cc rules_java remote_coverage_tools; do
    echo "common --override_repository=$repository=$source_root/tests/bazel/stand_ins/$repository"
  done
  echo "build --jobs=2 --local_cpu_resources=2"
} >"$workspace/.bazelrc"

checks_failed=0
check() {
  python3 "$source_root/tests/bazel/check_testlogs.py" --testlogs "$workspace/bazel-testlogs" \
    --shards 3 "$@" || checks_failed=1
}
# Runs bazel test in the workspace; its output goes to $top/test.out and to the log.
bazel_test() {
  local status=0
  (cd "$workspace" && "${bazel_command[@]}" test "$@") >"$top/test.out" 2>&1 || status=$?
  cat "$top/test.out"
  return "$status"
}

echo "=== bazel: bazel test //:dashboard //:mixed_outcomes"
status=0
bazel_test //:dashboard //:mixed_outcomes || status=$?
# 3: the build succeeded and at least one test failed.
if [ "$status" -ne 3 ]; then
  echo "bazel test ended with status $status, expected 3"
  checks_failed=1
fi
check --target dashboard --bazel-output "$top/test.out" --expect PASSED \
  -- "$workspace/dashboard_projection_tests"
check --target mixed_outcomes --bazel-output "$top/test.out" --expect FAILED \
  -- "$workspace/fixture_mixed_outcomes" --skip sleeps

echo "=== bazel: bazel test --test_filter=missing //:dashboard"
status=0
bazel_test --test_filter=missing //:dashboard || status=$?
if [ "$status" -ne 0 ]; then
  echo "bazel test ended with status $status, expected 0"
  checks_failed=1
fi
check --target dashboard --bazel-output "$top/test.out" --expect PASSED \
  -- "$workspace/dashboard_projection_tests" missing

if [ "$checks_failed" -ne 0 ]; then
  echo "bazel: FAILED"
  exit 1
fi
echo "bazel: passed"
