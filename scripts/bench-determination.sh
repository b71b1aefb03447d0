#!/usr/bin/env bash
# Times one determination of a 10 KB and a 1 MB contract, then `grep -c -F -f` of every rule term
# on the same 1 MB text, back to back, and prints the CPU-time medians and their ratio.
#   scripts/bench-determination.sh [BUILD_DIR]
# Installs the benchmark library and tools (scripts/install-deps.sh --bench), then builds
# orvanta_bench in BUILD_DIR (default build/, the Release tree of ./run.sh, configured the same way
# with the benchmarks switched on, so the core is shared and not built again). Set-up and build
# messages go to standard error, the figures to standard output.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
"$root/scripts/install-deps.sh" --bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF \
  -DORVANTA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target orvanta_bench >&2
runs=${GREP_RUNS:-31}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/rule-terms.sh" "$root/rules" "$work/terms.txt"
echo "rule terms: $(wc -l <"$work/terms.txt") lines"

ORVANTA_BENCH_CORPUS_DIR="$work" "$build/orvanta_bench" --benchmark_filter='BM_Determination' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null

big="$work/contract-1048576.txt"
echo "1 MB text: $(wc -c <"$big") bytes, $(wc -l <"$big") lines," \
  "$(grep -c -F -f "$work/terms.txt" "$big") lines with a rule term"

# CPU time of each grep run: perf's task-clock where perf may count, else hyperfine's user + system.
if command -v perf >/dev/null && perf stat -x, -e task-clock true >/dev/null 2>&1; then
  for _ in $(seq "$runs"); do
    perf stat -x, -e task-clock -o "$work/p" grep -c -F -f "$work/terms.txt" "$big" >/dev/null || true
    awk -F, '/task-clock/ {print $1}' "$work/p" >>"$work/grep-task-clock"
  done
else
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/grep.json" \
    "grep -c -F -f $work/terms.txt $big" >/dev/null
fi

PYENV_VERSION=system python3 - "$work" <<'PY'
import json, os, statistics, sys
work = sys.argv[1]
with open(os.path.join(work, "bench.json")) as f:
    bench = json.load(f)
medians = {}
for b in bench["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"]] = (b["real_time"], b["cpu_time"], b["time_unit"])
for name, (real, cpu, unit) in medians.items():
    print(f"{name}: median CPU {cpu:.3f} {unit} (wall {real:.3f} {unit})")
grep_cpu_ms = 0.0
clock = os.path.join(work, "grep-task-clock")
if os.path.exists(clock):
    vals = [float(v) for v in open(clock) if v.strip()]
    grep_cpu_ms = statistics.median(vals)
    print(f"grep -c -F -f: median CPU {grep_cpu_ms:.2f} ms (perf stat task-clock, {len(vals)} runs)")
else:
    with open(os.path.join(work, "grep.json")) as f:
        r = json.load(f)["results"][0]
    grep_cpu_ms = (r["user"] + r["system"]) * 1000
    print(f"grep -c -F -f: mean CPU {grep_cpu_ms:.2f} ms (hyperfine user + system, {len(r['times'])} runs)")
mb = medians.get("BM_Determination/1048576")
if mb and grep_cpu_ms > 0:
    cpu_ms = mb[1] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[mb[2]]
    print(f"ratio determination / grep on the 1 MB text: {cpu_ms / grep_cpu_ms:.1f}x")
PY
