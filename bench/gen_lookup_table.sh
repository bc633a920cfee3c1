#!/usr/bin/env bash
# Writes the 100 000 facts t(K, V), K = 0..99999, V = 3K + 1, of the lookup benchmark into
# DIR/lookup_table.vkp and DIR/lookup_table.pl.
# Usage: bench/gen_lookup_table.sh DIR
set -euo pipefail
dir="${1:?usage: gen_lookup_table.sh DIR}"
mkdir -p "$dir"
awk 'BEGIN { for (k = 0; k < 100000; k++) printf "t(%d, %d).\n", k, 3 * k + 1 }' \
  >"$dir/lookup_table.vkp"
cp "$dir/lookup_table.vkp" "$dir/lookup_table.pl"
