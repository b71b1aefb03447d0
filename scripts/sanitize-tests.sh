#!/usr/bin/env bash
# The tests that read files (the readers, the reader process, the engine, the samples, the fuzz
# corpus) once more in an address + undefined-behaviour sanitizer build (build-asan): a heap error
# or undefined behaviour that the optimised build survives by luck fails here. CI runs it after
# ./test.sh. Only those test files are compiled, at -O1, to keep the extra build short.
#   scripts/sanitize-tests.sh [ctest option...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
TEST_FILES='/test_(text_reader|word_reader|excel_reader|pdf_reader|zip_archive|reader_process|reader_protocol|reader_delimiters|normalizer|engine|multi_document_engine|samples)\.cpp$'
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_GUI=OFF -DORVANTA_BUILD_BENCH=OFF "-DORVANTA_TEST_FILES=$TEST_FILES" \
  ${CMAKE_ARGS:-} >/dev/null
# The test program builds the command line, the reader processes and the rule files it runs.
cmake --build "$BUILD_DIR" --target orvanta_tests orvanta_fuzz_corpus

# A sanitizer report ends the process with a failure; the leak check runs at the exit of each.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The layer check is no test of the build and ran in ./test.sh already.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300 -E '^IncludeLayers$' "$@"
