#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. Layers, lowest first:
# model < frontend < backend < machine = rules < workbench < cli = lsp = workbench/qt; a file
# includes only headers of its own layer and those below. Tests and benchmarks may
# include anything, so only the source tree is checked.
# Usage: scripts/check_includes.sh [SRC_DIR]   (default: the repository's src/)
set -euo pipefail
src="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"

# The rank of a path below src/ (lowest 0); empty for a folder that has no layer.
layer_of() {
  case "$1" in
    model/*) echo 0 ;;
    frontend/*) echo 1 ;;
    backend/*) echo 2 ;;
    machine/* | rules/*) echo 3 ;;
    workbench/qt/*) echo 5 ;;
    workbench/*) echo 4 ;;
    cli/* | lsp/*) echo 5 ;;
  esac
}

failures=0
report() {
  echo "$1" >&2
  failures=$((failures + 1))
}

cd "$src"
while IFS= read -r file; do
  file="${file#./}"
  own="$(layer_of "$file")"
  if [ -z "$own" ]; then
    report "$file: the folder belongs to no layer (add it to scripts/check_includes.sh)"
    continue
  fi
  while IFS=: read -r line header; do
    [ -n "$line" ] || continue
    rank="$(layer_of "$header")"
    if [ -z "$rank" ]; then
      report "$file:$line: includes \"$header\", which names no layer folder"
    elif [ "$rank" -gt "$own" ]; then
      report "$file:$line: includes $header, a header of a higher layer"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$failures" -ne 0 ]; then
  echo "$failures include(s) against the layers" >&2
  exit 1
fi
echo "includes point down the layers"
