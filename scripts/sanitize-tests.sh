#!/usr/bin/env bash
# The tests that read files (readers, reader process, engine, samples, the fuzz corpus) once more
# in an address + undefined-behaviour sanitizer build (build-asan): a heap error or undefined
# behaviour that the optimised build survives by luck fails here. CI runs it after ./test.sh.
#   scripts/sanitize-tests.sh [ctest option...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON \
  -DORVANTA_BUILD_GUI=OFF -DORVANTA_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
# The test program builds the command line, the reader processes and the rule files it runs.
cmake --build "$BUILD_DIR" --target orvanta_tests orvanta_fuzz_corpus

# A sanitizer report ends the process with a failure; the leak check runs at exit of each.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
SUITES='TextReader|WordReader|ExcelReader|ExcelHelpers|PdfReader|PdfMeasures|ZipArchive|ReaderProcess|ReaderProtocol|ReaderDelimiters|Normalizer|Engine|Samples|FuzzCorpus'
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300 \
  -R "^([A-Za-z0-9_]+/)?($SUITES)\." "$@"
