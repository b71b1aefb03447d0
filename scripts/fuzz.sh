#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a while, in its own clang tree (build-fuzz):
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer option...]
# TARGET is fuzz_text, fuzz_word, fuzz_workbook, fuzz_pdf or fuzz_determination ("fuzz_" may be
# left out). The run starts from a scratch copy of fuzz/corpus/TARGET, so the committed corpus is
# never written to; the folder is printed first (FUZZ_WORK_DIR chooses it). Exits non-zero on a
# finding, whose input stays in the folder's crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: scripts/fuzz.sh fuzz_text|fuzz_word|fuzz_workbook|fuzz_pdf|fuzz_determination SECONDS [libFuzzer option...]" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
target=$1
[[ $target == fuzz_* ]] || target=fuzz_$target
seconds=$2
shift 2
[[ $seconds =~ ^[0-9]+$ ]] || usage

# The largest input each target takes: the committed seeds fit, and a mutated package or PDF stays
# small enough for thousands of runs a minute. The time one input may take before it counts as a
# hang: a package may make the reader inflate and parse up to the zip reader's total cap, a few
# seconds in a Release build and several times that under the sanitizers on a busy machine.
timeout=30
case "$target" in
  fuzz_text) max_len=65536; dict= ;;
  fuzz_determination) max_len=16384; dict=determination.dict ;;
  fuzz_word | fuzz_workbook) max_len=131072; dict=ooxml.dict; timeout=120 ;;
  fuzz_pdf) max_len=131072; dict=pdf.dict ;;
  *) usage ;;
esac

"$root/scripts/install-deps.sh" --fuzz

build=${FUZZ_BUILD_DIR:-"$root/build-fuzz"}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_FUZZ=ON -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target "$target" >&2

work=${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/orvanta-$target.XXXXXX")}
mkdir -p "$work/corpus" "$work/crashes"
cp -n "$root/fuzz/corpus/$target/"* "$work/corpus/"
echo "fuzz.sh: $target for $seconds s; corpus (new inputs go here): $work/corpus; findings: $work/crashes/" >&2

options=(
  -max_total_time="$seconds"
  -rss_limit_mb=2048
  -timeout="$timeout"
  -max_len="$max_len"
  -print_final_stats=1
  -artifact_prefix="$work/crashes/"
)
[[ -n $dict ]] && options+=(-dict="$root/fuzz/dict/$dict")

set +e
"$build/fuzz/$target" "${options[@]}" "$@" "$work/corpus" 2>&1 | tee "$work/fuzz.log" >&2
status=${PIPESTATUS[0]}
set -e
# Slow inputs (slow-unit-*) are kept beside the findings but are none.
findings=$(find "$work/crashes" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
if [[ $status -ne 0 || $findings -ne 0 ]]; then
  echo "fuzz.sh: $target found a fault (exit $status); inputs in $work/crashes/, log in $work/fuzz.log" >&2
  exit 1
fi
echo "fuzz.sh: $target held for $seconds s; log in $work/fuzz.log" >&2
