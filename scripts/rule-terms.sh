#!/usr/bin/env bash
# Writes every plain search term of a rule directory, one per line, to a file (or standard
# output): tag patterns, title alias patterns, amount label keywords, change and reference terms,
# every *_terms list of the article rules, weighted {term: ...} and {keyword: ...} entries.
# Regular-expression fragments (period_keyword_pattern) are left out; a term listed twice is
# written twice, as the detectors count it twice. Used to time `grep -c -F -f` on a benchmark text.
#   scripts/rule-terms.sh [RULES_DIR] [OUT_FILE]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rules_dir=${1:-"$here/../rules"}
out=${2:-/dev/stdout}

PYENV_VERSION=system python3 - "$rules_dir" >"$out" <<'PY'
import glob, os, sys
import yaml

# Keys whose text values (or lists of texts) are searched in the document as plain terms.
TERM_KEYS = {"patterns", "keywords", "term", "keyword", "change_verbs", "unknown_triggers"}

def is_term_key(key):
    return key in TERM_KEYS or key == "terms" or key.endswith("_terms") or key.endswith("_keywords")

def texts(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, (int, float)) and not isinstance(value, bool):
        yield str(value)
    elif isinstance(value, list):
        for item in value:
            if isinstance(item, (str, int, float)) and not isinstance(item, bool):
                yield str(item)

def walk(node, out):
    if isinstance(node, dict):
        for key, value in node.items():
            if is_term_key(str(key)):
                out.extend(texts(value))
            walk(value, out)
    elif isinstance(node, list):
        for item in node:
            walk(item, out)

terms = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.yaml"))):
    with open(path, encoding="utf-8") as f:
        walk(yaml.safe_load(f), terms)
for t in terms:
    if t and "\n" not in t:
        print(t)
PY
