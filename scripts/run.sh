#!/usr/bin/env bash
# Installs what is missing, builds, and opens the workbench on the bundled family example.
# Without a display (or without Qt) it says so and runs the example's goal with the runner.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT"

vesk_install_missing
vesk_build build >/dev/null
if [ ! -x build/vesk ]; then
  echo "note: the window was not built (Qt 6 Widgets is missing: qt6-base-dev); running the example with vesk-run" >&2
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "note: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open; running the example with vesk-run" >&2
else
  exec build/vesk examples/family.vkp examples/family.vkg
fi
exec build/vesk-run examples/family.vkp
