#!/usr/bin/env bash
# scripts/differential.sh VESK_RUN [COUNT]
#   Runs COUNT seeds (default 300) of the differential tester (../shared/differential/run:
#   random programs, SWI-Prolog's answers as the oracle) against the vesk-run binary
#   VESK_RUN, in a scratch folder; a failing seed ends it non-zero, its case kept in
#   differential-out/failures/ under the project's root. Without the tester or without
#   swipl it says so and succeeds, except when CI is set (CI=true), where a skipped run
#   would pass unseen. VESK_DIFF_START sets the first seed (default 1).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
binary="$(realpath "${1:?usage: scripts/differential.sh VESK_RUN [COUNT]}")"
count="${2:-300}"
tester="$VESK_ROOT/../shared/differential/run"

skip() {
  if [ "${CI:-}" = true ]; then
    echo "differential: $1 (fatal under CI)" >&2
    exit 1
  fi
  echo "differential: $1; skipped" >&2
  exit 0
}
[ -x "$tester" ] || skip "no tester at $tester"
command -v swipl >/dev/null 2>&1 || skip "swipl is not installed (apt-get install swi-prolog-nox)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
(cd "$work" && "$tester" -b "$binary" -n "$count" -s "${VESK_DIFF_START:-1}" -j "$VESK_JOBS") |
  tee "$work/log" || status=1
# The tester reports failures in its summary line, not in its exit status.
grep -Eq '^[0-9]+ passed, 0 failed$' "$work/log" || status=1
if [ -d "$work/differential-out/failures" ] &&
  [ -n "$(ls -A "$work/differential-out/failures")" ]; then
  mkdir -p "$VESK_ROOT/differential-out"
  cp -r "$work/differential-out/failures" "$VESK_ROOT/differential-out/"
  echo "differential: failures kept in differential-out/failures/" >&2
  status=1
fi
exit "$status"
