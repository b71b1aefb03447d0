#!/usr/bin/env bash
# Renders HTML reports with headless Chromium: a PNG screenshot and, with --pdf, the print
# preview as a PDF plus one PNG per printed page (pdftoppm), so a person can look at them.
#
#   scripts/render-report.sh [--size WxH] [--scale F] [--pdf] REPORT.html OUTDIR
#   scripts/render-report.sh [--size WxH] [--scale F] [--pdf] --example OUTDIR
#
# --example builds three pages first (needs a build in $BUILD_DIR, default build/): the report
# of samples/01_system_development_contract.txt from orvanta-cli, and a fully populated single
# and multi-document report written by orvanta_report_examples (built with the tests).
# --size is the window in CSS pixels (default 1024x2400); --scale the device scale factor of the
# screenshot (default 1; 0.75 gives a smaller file for the docs).
# Output: OUTDIR/<name>.png, and with --pdf OUTDIR/<name>.pdf and OUTDIR/<name>-print-<n>.png.
set -euo pipefail
cd "$(dirname "$0")/.."

size=1024x2400
scale=1
pdf=0
example=0
args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --pdf) pdf=1; shift ;;
    --example) example=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [[ ! $size =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "render-report: --size must be WIDTHxHEIGHT" >&2; exit 2
fi
if [[ ! $scale =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "render-report: --scale must be a number" >&2; exit 2
fi
if [[ $example -eq 1 && ${#args[@]} -ne 1 ]] || [[ $example -eq 0 && ${#args[@]} -ne 2 ]]; then
  sed -n '2,15p' "$0" >&2; exit 2
fi

scripts/install-deps.sh --browser
browser=$(command -v chromium || command -v chromium-browser || true)
[[ -n $browser ]] || { echo "render-report: chromium not found" >&2; exit 1; }

outdir=${args[-1]}
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

pages=()
if [[ $example -eq 1 ]]; then
  build=${BUILD_DIR:-build}
  [[ -x $build/orvanta-cli && -x $build/orvanta_report_examples ]] || {
    echo "render-report: build orvanta-cli and orvanta_report_examples in $build first" >&2; exit 1; }
  "$build/orvanta-cli" --format html --output "$outdir/sample-01.html" samples/01_system_development_contract.txt >/dev/null
  "$build/orvanta_report_examples" "$outdir" >/dev/null
  pages=("$outdir/sample-01.html" "$outdir/example-single.html" "$outdir/example-multi.html")
else
  pages=("${args[0]}")
fi

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

chrome() {
  "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
    --user-data-dir="$profile" "$@" 2>/dev/null
}

for page in "${pages[@]}"; do
  [[ -f $page ]] || { echo "render-report: no such file: $page" >&2; exit 1; }
  abs=$(cd "$(dirname "$page")" && pwd)/$(basename "$page")
  name=$(basename "${page%.*}")
  chrome --screenshot="$outdir/$name.png" --window-size="${size/x/,}" --force-device-scale-factor="$scale" \
    "file://$abs"
  echo "$outdir/$name.png"
  if [[ $pdf -eq 1 ]]; then
    chrome --print-to-pdf="$outdir/$name.pdf" "file://$abs"
    rm -f "$outdir/$name-print-"*.png
    pdftoppm -png -r 70 "$outdir/$name.pdf" "$outdir/$name-print"
    ls "$outdir/$name-print-"*.png
  fi
done
