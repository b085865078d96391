#!/usr/bin/env bash
# The long fuzzing campaign, run on demand: builds the fuzz preset, then fuzzes every harness
# (or the ones named) until it has made the target number of executions, in pieces of bounded
# time, at the lowest priority and with one job, so that other work on the machine goes on.
# Each harness grows its own corpus in build/fuzz-campaign/<harness>/corpus across pieces,
# seeded from the committed corpus (which stays untouched). A crash or a broken oracle stops
# that harness and prints its report and the saved input in hex. Ends with one line per
# harness: executions, seconds, coverage and findings; the status is 1 when any harness found
# something.
#
# Usage: scripts/fuzz-campaign.sh [--executions N] [--piece-seconds S] [--max-seconds S]
#                                 [--no-build] [harness...]
# --no-build uses the harnesses as built, so that several campaigns can share one build.
set -uo pipefail
cd "$(dirname "$0")/.."

target_executions=10000000
piece_seconds=600
max_seconds=5400
harnesses=()
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --executions) target_executions=$2; shift 2 ;;
    --piece-seconds) piece_seconds=$2; shift 2 ;;
    --max-seconds) max_seconds=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) harnesses+=("$1"); shift ;;
  esac
done
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(command_line_fuzzer utf8_fuzzer json_report_fuzzer junit_report_fuzzer
             projection_fuzzer avatar_name_fuzzer)
fi

if [ "$build" -eq 1 ]; then
  cmake --preset fuzz >/dev/null || exit 1
  nice -n 19 cmake --build --preset fuzz --target "${harnesses[@]}" || exit 1
fi

# Inputs no longer than a bug of each harness needs: the decoders and file names fail on a few
# bytes, a note preview needs more than 80 characters among the other fields of a snapshot.
max_length() {
  case "$1" in
    utf8_fuzzer | avatar_name_fuzzer) echo 256 ;;
    projection_fuzzer) echo 2048 ;;
    *) echo 1024 ;;
  esac
}
# Faster allocation under AddressSanitizer (no allocation stacks in reports, a smaller
# quarantine); a finding is reproduced afterwards with the defaults.
export ASAN_OPTIONS=malloc_context_size=0:quarantine_size_mb=16
repository=$PWD
campaign=$repository/build/fuzz-campaign
found_any=0
for harness in "${harnesses[@]}"; do
  work="$campaign/$harness"
  mkdir -p "$work/corpus" "$work/artifacts"
  summary="$work/summary.txt"
  executions=0
  started=$(date +%s)
  findings=0
  coverage=""
  piece=0
  while [ "$executions" -lt "$target_executions" ]; do
    elapsed=$(($(date +%s) - started))
    [ "$elapsed" -lt "$max_seconds" ] || break
    seconds=$((max_seconds - elapsed < piece_seconds ? max_seconds - elapsed : piece_seconds))
    piece=$((piece + 1))
    log="$work/piece-$piece.log"
    # With -jobs the fuzzing runs in one child process whose output goes to fuzz-0.log in the
    # working folder.
    (cd "$work" && nice -n 19 "$repository/build/fuzz/fuzz/$harness" \
      -runs=$((target_executions - executions)) -max_total_time="$seconds" \
      -max_len="$(max_length "$harness")" -timeout=120 \
      -rss_limit_mb=2048 -print_final_stats=1 -jobs=1 -workers=1 \
      -dict="$repository/fuzz/dictionaries/$harness.dict" -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$repository/fuzz/corpus/$harness" >"$work/driver.log" 2>&1)
    status=$?
    mv "$work/fuzz-0.log" "$log"
    ran=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    executions=$((executions + ${ran:-0}))
    coverage=$(grep -E '^#[0-9]+.*cov:' "$log" | tail -n 1 |
      sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')
    echo "$harness piece $piece: ${ran:-0} executions (total $executions), $coverage"
    if [ "$status" -ne 0 ]; then
      findings=$((findings + 1))
      echo "$harness: FINDING (status $status); the end of its log:"
      tail -n 60 "$work/driver.log" "$log"
      for artifact in "$work"/artifacts/*; do
        [ -e "$artifact" ] || continue
        echo "input $(basename "$artifact") ($(stat -c %s "$artifact") bytes), in hex:"
        od -An -tx1 -v "$artifact"
      done
      break
    fi
  done
  seconds=$(($(date +%s) - started))
  line="$harness: $executions executions in $seconds s, $coverage, $findings findings"
  echo "$line" | tee "$summary"
  [ "$findings" -eq 0 ] || found_any=1
done
exit "$found_any"
