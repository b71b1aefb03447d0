#!/usr/bin/env bash
# Runs the checks of .clang-tidy on every source file under src/ and fuzz/; any finding fails.
#   scripts/check-tidy.sh [BUILD_DIR]     default build-test (needs its compile_commands.json)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-test"}

RUN_CLANG_TIDY=${RUN_CLANG_TIDY:-run-clang-tidy-14}
command -v "$RUN_CLANG_TIDY" >/dev/null || { echo "check-tidy: $RUN_CLANG_TIDY is not installed (scripts/install-deps.sh --lint)" >&2; exit 2; }
[[ -f "$build/compile_commands.json" ]] || { echo "check-tidy: no $build/compile_commands.json; build first" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# GCC-only warning options in the compile commands (-Wno-restrict) are unknown to clang.
"$RUN_CLANG_TIDY" -p "$build" -quiet -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option "^$root/(src|fuzz)/" >"$log" 2>&1 || status=$?
# Plain text: the findings go to a CI log.
sed -i -e "s/\x1b\[[0-9;]*m//g" "$log"
# Only the findings: clang-tidy's own chatter ("N warnings generated") says nothing here.
grep -E '(error|warning):' "$log" | sort -u || true
if [[ $status -ne 0 ]]; then
  echo "check-tidy: findings above (or clang-tidy failed; full log follows)" >&2
  grep -qE '(error|warning):' "$log" || cat "$log" >&2
  exit 1
fi
echo "check-tidy: clean"
