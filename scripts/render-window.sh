#!/usr/bin/env bash
# Screenshots of the desktop window for the docs: the window started offscreen with the Noto CJK
# fonts, one sample run, then a related set of samples; tab ① of each and tab ③ of the set.
#
#   scripts/render-window.sh [OUTDIR]        default docs/
#
# Needs orvanta_window_shots, built with the tests and the window in $BUILD_DIR (default
# build-test, the tree of ./test.sh). Output: OUTDIR/window-single.png, window-set.png and
# window-set-relations.png, each the 1280x900 window.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
esac
[[ $# -le 1 ]] || { sed -n '2,9p' "$0" >&2; exit 2; }

# The build packages include fonts-noto-cjk: without it Japanese shows as boxes.
scripts/install-deps.sh
build=${BUILD_DIR:-build-test}
[[ -x $build/orvanta_window_shots ]] || {
  echo "render-window: build orvanta_window_shots in $build first (./test.sh builds it)" >&2; exit 1; }

outdir=${1:-docs}
mkdir -p "$outdir"
QT_QPA_PLATFORM=offscreen "$build/orvanta_window_shots" "$outdir" \
  samples/01_system_development_contract.txt \
  samples/05_purchase_order.txt samples/07_order_acceptance.txt samples/08_quotation.txt \
  samples/04_basic_transaction_contract.txt samples/09_amendment_memorandum.txt \
  2> >(grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' >&2)
