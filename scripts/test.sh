#!/usr/bin/env bash
# The whole test suite: builds and runs it with g++, with AddressSanitizer and
# UndefinedBehaviorSanitizer, with clang, and the threaded paths under ThreadSanitizer.
# Ends with one line "N passed, N failed" over every leg.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

passed=0
failed=0
legs_failed=()

# Runs one ctest leg and adds its counts to the totals.
run_leg() {
  local preset=$1
  echo "=== ${preset}: configure and build"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; }; then
    echo "=== ${preset}: build FAILED"
    legs_failed+=("$preset (build)")
    failed=$((failed + 1))
    return
  fi
  echo "=== ${preset}: test"
  local log
  log=$(mktemp)
  ctest --preset "$preset" 2>&1 | tee "$log"
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    if grep -q 'No tests were found' "$log"; then
      rm -f "$log"
      return
    fi
    legs_failed+=("$preset (no summary)")
    failed=$((failed + 1))
    rm -f "$log"
    return
  fi
  local leg_failed leg_total
  leg_failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  leg_total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
  passed=$((passed + leg_total - leg_failed))
  failed=$((failed + leg_failed))
  [ "$leg_failed" -eq 0 ] || legs_failed+=("$preset")
  rm -f "$log"
}

legs=("${@:-dev asan clang tsan}")
for preset in ${legs[@]}; do
  run_leg "$preset"
done

if [ ${#legs_failed[@]} -gt 0 ]; then
  echo "failed legs: ${legs_failed[*]}"
fi
echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
