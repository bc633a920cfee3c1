#!/usr/bin/env bash
# Installs what is missing, builds, and opens a bundled example: until the window exists
# the runner runs the example's goal and prints its solutions.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT"

vesk_install_missing
vesk_build build >/dev/null
exec build/vesk-run examples/family.vkp
