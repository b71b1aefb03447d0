#!/usr/bin/env bash
# Regenerates the PDF and workbook fixtures (tests/fixtures/pdf, tests/fixtures/xlsx) and the
# samples order_form.xlsx and contract.pdf. Needs LibreOffice, openpyxl and poppler-utils.
#   scripts/make_pdf_excel_fixtures.sh                  everything
#   scripts/make_pdf_excel_fixtures.sh --only xlsx      one group (pdf, xlsx, samples)
#   scripts/make_pdf_excel_fixtures.sh --bench DIR      also the measurement inputs, into DIR
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --generators
PYENV_VERSION=system exec python3 scripts/make_pdf_excel_fixtures.py "$@"
