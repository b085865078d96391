#!/usr/bin/env bash
# The whole test suite, in legs: g++ (every test), AddressSanitizer with
# UndefinedBehaviorSanitizer, clang, ThreadSanitizer over the runner's threaded paths, the
# fuzzing harnesses for a bounded time each, and the Windows x86-64 build under Wine; plus a
# formatting check, the README's main job, sharded runs under Bazel, the runner used from
# another project and the benchmarks' build. Name legs to run only those (e.g.
# scripts/test.sh dev).
# Ends with one line "N passed, N failed" over every leg.
# With DASHBOARD_REMOVE_BUILD_TREES=1 (CI sets it: a fresh machine's disk may be small) each
# leg's build tree is removed once the leg is over, so the suite needs the disk of its largest
# leg rather than of all of them.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

passed=0
failed=0
legs_failed=()
legs=("$@")
[ ${#legs[@]} -gt 0 ] || legs=(format main dev bazel asan clang tsan fuzz windows package bench)

# Removes a leg's build tree under DASHBOARD_REMOVE_BUILD_TREES=1. The bazel leg runs programs
# of the dev tree, so that tree stays until the bazel leg is over when both run.
remove_build_tree() {
  local tree=$1
  [ "${DASHBOARD_REMOVE_BUILD_TREES:-0}" = 1 ] || return 0
  if [ "$tree" = build/dev ] && [ "${current_leg:-}" = dev ] && [[ " ${legs[*]} " == *" bazel "* ]]; then
    return 0
  fi
  chmod -R u+w "$tree" 2>/dev/null
  rm -rf "$tree"
}

# Adds the counts of a ctest summary line in the log file to the totals.
count_summary() {
  local leg=$1 log=$2 summary leg_failed leg_total
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    legs_failed+=("$leg (no test summary)")
    failed=$((failed + 1))
    return
  fi
  leg_failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  leg_total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
  passed=$((passed + leg_total - leg_failed))
  failed=$((failed + leg_failed))
  [ "$leg_failed" -eq 0 ] || legs_failed+=("$leg")
}

# Builds what the preset's tests run: everything, but for the ThreadSanitizer leg, whose tests
# (the threaded paths) run a few of the programs.
build_preset() {
  local preset=$1 targets
  if [ "$preset" != tsan ]; then
    cmake --build --preset "$preset"
    return
  fi
  targets=$(ctest --preset "$preset" --show-only=json-v1 |
    python3 scripts/programs_of_tests.py "build/$preset") || return
  # shellcheck disable=SC2086 # one target a word
  cmake --build --preset "$preset" --target $targets
}

run_preset_leg() {
  local preset=$1 log
  echo "=== ${preset}: configure and build"
  if ! { cmake --preset "$preset" >/dev/null && build_preset "$preset"; }; then
    echo "=== ${preset}: build FAILED"
    legs_failed+=("$preset (build)")
    failed=$((failed + 1))
    return
  fi
  echo "=== ${preset}: test"
  log=$(mktemp)
  ctest --preset "$preset" --output-on-failure 2>&1 | tee "$log"
  count_summary "$preset" "$log"
  rm -f "$log"
}

run_windows_leg() {
  local log
  log=$(mktemp)
  bash scripts/test-windows.sh 2>&1 | tee "$log"
  count_summary windows "$log"
  rm -f "$log"
}

# The README's main job: the release build of the test program, run with no arguments.
run_main_leg() {
  echo "=== main: scripts/main.sh"
  if bash scripts/main.sh; then
    passed=$((passed + 1))
  else
    legs_failed+=("main")
    failed=$((failed + 1))
  fi
}

# Bazel runs the built test programs as sharded targets, offline (tests/bazel/run.sh); one
# pass or fail.
run_bazel_leg() {
  if bash tests/bazel/run.sh; then
    passed=$((passed + 1))
  else
    legs_failed+=("bazel")
    failed=$((failed + 1))
  fi
}

# The runner as other projects use it (tests/package): installed and found, added as source,
# linked through pkg-config. A CMake project of its own whose steps are CTest tests.
run_package_leg() {
  local log
  echo "=== package: the runner from another project"
  if ! bash scripts/setup.sh pkg-config; then
    legs_failed+=("package (setup)")
    failed=$((failed + 1))
    return
  fi
  log=$(mktemp)
  { cmake -S tests/package -B build/package -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 \
      >/dev/null && ctest --test-dir build/package --output-on-failure; } 2>&1 | tee "$log"
  count_summary package "$log"
  rm -f "$log"
}

# The benchmarks build from a fresh machine: their packages installed, every bench target built
# (not run), one pass or fail. 100 cases per generated program rather than 10,000 build the same
# programs in a fraction of the time, in a folder of their own so that build/bench keeps the
# README's count.
run_bench_leg() {
  echo "=== bench: set-up, configure and build every bench target (100 cases each)"
  if bash scripts/setup.sh bench && cmake --preset bench -B build/bench-ci \
      -DRUNNER_BENCH_CASES=100 >/dev/null && cmake --build build/bench-ci -j 2; then
    passed=$((passed + 1))
  else
    legs_failed+=("bench")
    failed=$((failed + 1))
  fi
}

run_format_leg() {
  echo "=== format: clang-format over every C++ file"
  local unformatted=()
  while IFS= read -r file; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done < <(git ls-files '*.cpp' '*.hpp')
  if [ ${#unformatted[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    printf 'not formatted: %s\n' "${unformatted[@]}"
    legs_failed+=("format")
    failed=$((failed + 1))
  fi
}

for current_leg in "${legs[@]}"; do
  case "$current_leg" in
    format) run_format_leg ;;
    main) run_main_leg; remove_build_tree build/release ;;
    windows) run_windows_leg; remove_build_tree build/windows ;;
    bazel) run_bazel_leg; remove_build_tree build/dev ;;
    package) run_package_leg; remove_build_tree build/package ;;
    bench) run_bench_leg; remove_build_tree build/bench-ci ;;
    *) run_preset_leg "$current_leg"; remove_build_tree "build/$current_leg" ;;
  esac
done

if [ ${#legs_failed[@]} -gt 0 ]; then
  echo "failed: ${legs_failed[*]}"
fi
echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
