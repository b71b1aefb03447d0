#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; skips what is already there.
#   scripts/install-deps.sh               build + tests
#   scripts/install-deps.sh --generators  also the tools of the fixture generators
#   scripts/install-deps.sh --browser     also Chromium and pdftoppm (report screenshots)
#   scripts/install-deps.sh --bench       also the tools of scripts/bench-determination.sh and profiling
#   scripts/install-deps.sh --lint        also the pinned formatter and clang-tidy (scripts/check-*.sh)
#   scripts/install-deps.sh --fuzz        also clang and its libFuzzer and sanitizer runtimes (scripts/fuzz.sh)
set -euo pipefail
# Every message, apt's included, goes to standard error: callers keep standard output for results.
exec >&2

BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libgl-dev
  libicu-dev libpcre2-dev libyaml-cpp-dev libzip-dev libpugixml-dev
  libpoppler-cpp-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk
)
GENERATOR_PACKAGES=(python3 python3-openpyxl libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils hyperfine)
BROWSER_PACKAGES=(chromium poppler-utils fonts-noto-cjk)
BENCH_PACKAGES=(python3 python3-yaml hyperfine linux-perf valgrind)
LINT_PACKAGES=(clang-format-14 clang-tidy-14)
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

wanted=("${BUILD_PACKAGES[@]}")
for arg in "$@"; do
  case "$arg" in
    --generators) wanted+=("${GENERATOR_PACKAGES[@]}") ;;
    --browser) wanted+=("${BROWSER_PACKAGES[@]}") ;;
    --bench) wanted+=("${BENCH_PACKAGES[@]}") ;;
    --lint) wanted+=("${LINT_PACKAGES[@]}") ;;
    --fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    *) echo "unknown option: $arg"; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}"; exit 1; }
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
