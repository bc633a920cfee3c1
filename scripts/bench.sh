#!/usr/bin/env bash
# Builds, generates the benchmark programs and times the compile of each of them.
# Usage: scripts/bench.sh [REPEATS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT"

vesk_install_missing
vesk_build build >/dev/null
data=build/bench-data
mkdir -p "$data"
build/gen_programs "$data"
for program in "$data"/*.vkp; do
  build/bench_frontend "$program" "${1:-3}"
done
