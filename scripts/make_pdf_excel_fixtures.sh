#!/usr/bin/env bash
# Regenerates the PDF and workbook fixtures (tests/fixtures/pdf, tests/fixtures/xlsx) and the
# samples order_form.xlsx and contract.pdf, or writes the measurement inputs. Needs LibreOffice,
# openpyxl and poppler-utils.
#   scripts/make_pdf_excel_fixtures.sh                  every committed fixture and sample
#   scripts/make_pdf_excel_fixtures.sh --only xlsx      one group of them (pdf, xlsx, samples)
#   scripts/make_pdf_excel_fixtures.sh --bench DIR      only the measurement inputs (bench_10_pages.pdf,
#                                                       rows_5000.xlsx), into DIR; nothing committed
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --generators
PYENV_VERSION=system exec python3 scripts/make_pdf_excel_fixtures.py "$@"
