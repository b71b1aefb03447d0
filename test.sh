#!/usr/bin/env bash
# Installs what is missing, builds (RelWithDebInfo) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR"

export QT_QPA_PLATFORM=offscreen
set +e
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300 2>&1 | tee "$BUILD_DIR/ctest.log"
status=${PIPESTATUS[0]}
set -e
echo
echo "== test summary =="
grep -E '^[0-9]+% tests passed' "$BUILD_DIR/ctest.log" || echo "no ctest summary"
exit "$status"
