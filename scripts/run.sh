#!/usr/bin/env bash
# Installs what is missing, builds, and opens a bundled example: for now the runner
# compiles it and prints its listing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT"

vesk_install_missing
vesk_build build >/dev/null
exec build/vesk-run -c --listing examples/family.vkp
