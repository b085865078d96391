#!/usr/bin/env bash
# Runs one harness for a bounded time on the committed corpus, which stays untouched: new
# inputs go to a scratch folder. On success prints one line with the executions and the
# coverage reached; on a crash or a broken oracle prints the harness's report and every saved
# input in hex, and fails.
# Usage: run_bounded.sh <harness> <corpus folder> <dictionary> <seconds> <scratch folder>
set -uo pipefail
harness=$(realpath "$1") corpus=$(realpath "$2") dictionary=$(realpath "$3") seconds=$4
scratch=$5
name=$(basename "$harness")

rm -rf "$scratch"
mkdir -p "$scratch/new" "$scratch/artifacts"
cd "$scratch" || exit 1
# With -jobs the fuzzing runs in one child process whose output goes to fuzz-0.log here.
"$harness" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
  -jobs=1 -workers=1 -dict="$dictionary" -artifact_prefix="$scratch/artifacts/" \
  "$scratch/new" "$corpus" >driver.log 2>&1
status=$?
log="$scratch/fuzz-0.log"
touch "$log"

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
coverage=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "$log" | tail -n 1 |
  sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')
shopt -s nullglob
artifacts=("$scratch"/artifacts/*)
if [ "$status" -eq 0 ] && [ ${#artifacts[@]} -eq 0 ] && [ -n "$executions" ]; then
  echo "fuzz ${name}: ${executions} executions in ${seconds} s, ${coverage}"
  exit 0
fi

echo "fuzz ${name}: FAILED (status ${status}); the end of its log:"
tail -n 80 driver.log "$log"
for artifact in "${artifacts[@]}"; do
  echo "input $(basename "$artifact") ($(stat -c %s "$artifact") bytes), in hex:"
  od -An -tx1 -v "$artifact"
done
exit 1
