#!/usr/bin/env bash
# Installs what is missing, builds in Release, runs the program.
#   ./run.sh                 the desktop program
#   ./run.sh FILE...         the determination of each file, printed (orvanta-cli)
set -euo pipefail
cd "$(dirname "$0")"

# Set-up and build messages go to standard error: standard output is the program's alone, so that
# `./run.sh --format json FILE | jq` works. ORVANTA_BUILD_BENCH is left as it is: the benchmarks of
# scripts/bench-determination.sh live in this tree too.
scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build build >&2

if [[ $# -gt 0 ]]; then
  exec build/orvanta-cli "$@"
fi
if [[ -x build/orvanta ]]; then
  exec build/orvanta
fi
echo "The desktop window is not built yet; the command-line program works now:" >&2
build/orvanta-cli --help
