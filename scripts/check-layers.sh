#!/usr/bin/env bash
# Fails when a source file includes a layer above its own (see docs/ARCHITECTURE.md).
#   scripts/check-layers.sh [SOURCE_ROOT]      default: the src/ beside this script
set -euo pipefail
src=${1:-"$(cd "$(dirname "$0")/.." && pwd)/src"}

# Each layer and the layers it may include, itself included. Lower layers come first.
declare -A ALLOWED=(
  [base]="base"
  [model]="base model"
  [rules]="base rules"
  [readers]="base readers"
  [analysis]="base model rules analysis"
  [articles]="base model rules analysis articles"
  [decision]="base model rules analysis articles decision"
  [checklist]="base model rules analysis articles decision checklist"
  [pipeline]="base model rules readers analysis articles decision checklist pipeline"
  [multi]="base model rules readers analysis articles decision checklist pipeline multi"
  [reports]="base model rules readers analysis articles decision checklist pipeline multi reports"
  [ui]="base model rules readers analysis articles decision checklist pipeline multi reports ui"
  [cli]="base model rules readers analysis articles decision checklist pipeline multi reports"
  [reader]="base readers"
)

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  case "$rel" in
    app/*/*) layer=${rel#app/}; layer=${layer%%/*} ;;
    cli/*) layer=cli ;;
    reader/*) layer=reader ;;  # the reader process: the readers and nothing above them
    *) continue ;;  # src/main.cpp and app/config.hpp stand above the layers
  esac
  if [[ -z ${ALLOWED[$layer]+x} ]]; then
    echo "$rel: the directory app/$layer is not a known layer (add it to scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    included=${line#*\"app/}
    target=${included%%/*}
    [[ "$included" == */* ]] || continue  # app/config.hpp
    if [[ " ${ALLOWED[$layer]} " != *" $target "* ]]; then
      echo "$rel: the $layer layer must not include app/$included" >&2
      status=1
    fi
  done < <(grep -E '^\s*#\s*include\s+"app/' "$file" | sed -E 's/^[^"]*"([^"]*)".*/"\1/' || true)
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0)

# The JSON library stays in the records' JSON form, which only the CLI and the tests link; included
# anywhere else in the core, most of the tree would compile it again.
while IFS= read -r file; do
  echo "${file#"$src"/}: only app/model/result_json includes the JSON library" >&2
  status=1
done < <(grep -rlE '^\s*#\s*include\s+<nlohmann/' "$src/app" | grep -v '/app/model/result_json\.[ch]pp$' || true)

exit $status
