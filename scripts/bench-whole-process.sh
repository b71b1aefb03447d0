#!/usr/bin/env bash
# Times whole processes as a user runs them: `orvanta-cli --format json FILE` on a generated 10 KB,
# 1 MB and 100 MB contract, each run alternating with `grep -c -F -f` of every rule term on the same
# file, and prints the medians of wall and CPU time (user + system), the peak memory and the ratios.
# Then the start-up of `orvanta-cli --validate-rules` and the CPU per file of one `--each` call over
# 200 small files.
#   scripts/bench-whole-process.sh [BUILD_DIR]
#   RUNS=N (default 11; 5 for the 100 MB text), SIZES="10240 1048576 104857600"
# Installs what it needs (scripts/install-deps.sh --bench) and builds orvanta-cli and orvanta_bench
# (which writes the contracts) in BUILD_DIR (default build/, the Release tree of ./run.sh). Set-up and
# build messages go to standard error, the figures to standard output. Both programs write their
# output to a regular file: GNU grep stops at the first match when its output is /dev/null.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
"$root/scripts/install-deps.sh" --bench >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF \
  -DORVANTA_BUILD_BENCH=ON >&2
cmake --build "$build" --target orvanta-cli orvanta-reader orvanta_bench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=${SIZES:-"10240 1048576 104857600"}
# shellcheck disable=SC2086
"$build/orvanta_bench" --write-corpus "$work" $sizes
"$root/scripts/rule-terms.sh" "$root/rules" "$work/terms.txt"
mkdir -p "$work/small"
i=0
while [ "$i" -lt 200 ]; do
  for f in "$root"/samples/*.txt; do
    [ "$i" -lt 200 ] || break
    cp "$f" "$work/small/$(printf '%03d' "$i")-$(basename "$f")"
    i=$((i + 1))
  done
done

PYENV_VERSION=system python3 - "$build/orvanta-cli" "$work" "${RUNS:-11}" $sizes <<'PY'
import glob, os, statistics, subprocess, sys, time

cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sizes = [int(s) for s in sys.argv[4:]]
env = dict(os.environ, ORVANTA_CACHE_DIR=os.path.join(work, "cache"))
out_path = os.path.join(work, "out")

def run(cmd):
    """Wall seconds, CPU seconds (user + system) and peak resident KB of one process."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1) or (code == 1 and "grep" not in cmd[0]):
        sys.exit(f"{' '.join(cmd)} failed with status {code}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

def median(rows, i):
    return statistics.median(r[i] for r in rows)

def human(n):
    return f"{n // (1024 * 1024)} MB" if n >= 1024 * 1024 else f"{n // 1024} KB"

run([cli, "--validate-rules"])  # fills the rule cache
for size in sizes:
    text = os.path.join(work, f"contract-{size}.txt")
    n = runs if size < 50 * 1024 * 1024 else min(runs, 5)
    ours, grep = [], []
    for _ in range(n):
        ours.append(run([cli, "--format", "json", text]))
        grep.append(run(["grep", "-c", "-F", "-f", os.path.join(work, "terms.txt"), text]))
    w, c, m = median(ours, 0), median(ours, 1), max(r[2] for r in ours)
    gw, gc = median(grep, 0), median(grep, 1)
    print(f"{human(size)} ({os.path.getsize(text)} bytes, {n} runs): orvanta-cli wall {w * 1e3:.1f} ms, "
          f"CPU {c * 1e3:.1f} ms, peak {m / 1024:.0f} MB | grep wall {gw * 1e3:.1f} ms, CPU {gc * 1e3:.1f} ms "
          f"| ratio wall {w / gw:.1f}x, CPU {c / gc:.1f}x")

rows = [run([cli, "--validate-rules"]) for _ in range(runs)]
print(f"--validate-rules: wall {median(rows, 0) * 1e3:.1f} ms, CPU {median(rows, 1) * 1e3:.1f} ms, "
      f"peak {max(r[2] for r in rows) / 1024:.0f} MB")

small = sorted(glob.glob(os.path.join(work, "small", "*.txt")))
one = [run([cli, "--each", "--format", "json", small[0]]) for _ in range(runs)]
many = [run([cli, "--each", "--format", "json", *small]) for _ in range(max(3, runs // 3))]
per_file = (median(many, 1) - median(one, 1)) / (len(small) - 1)
print(f"--each over {len(small)} small files: wall {median(many, 0) * 1e3:.0f} ms, CPU {median(many, 1) * 1e3:.0f} ms, "
      f"peak {max(r[2] for r in many) / 1024:.0f} MB; CPU per file after start-up {per_file * 1e3:.2f} ms")
PY
