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
# ctest counts a skipped test as passed and lists it under "did not run" (a disabled one is listed
# there too, outside the total): report the three apart.
awk '
  /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { failed = $4; total = $NF; seen = 1 }
  /^The following tests did not run:/ { listing = 1; next }
  listing && /^\t/ { if (/\(Skipped\)$/) skipped++; else disabled++; next }
  { listing = 0 }
  END {
    if (!seen) { print "no ctest summary"; exit }
    printf "%d passed, %d failed, %d skipped\n", total - failed - skipped, failed, skipped + disabled
  }' "$BUILD_DIR/ctest.log"
exit "$status"
