#!/usr/bin/env bash
# Fails, showing the difference, when the committed Unicode tables are not what
# tools/gen_unicode_tables.py writes from the installed Unicode Character Database
# (Debian package unicode-data). Usage: check_unicode_tables.sh [UCD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ucd_dir="${1:-/usr/share/unicode}"
committed="$root/crates/app/src/dashboard/unicode_tables.cpp"

fresh="$(mktemp)"
trap 'rm -f "$fresh"' EXIT
python3 "$root/tools/gen_unicode_tables.py" --ucd-dir "$ucd_dir" "$fresh"
if ! diff -u "$committed" "$fresh"; then
  echo "error: $committed is out of date; rerun tools/gen_unicode_tables.py" >&2
  exit 1
fi
echo "unicode tables are up to date"
