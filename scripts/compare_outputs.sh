#!/usr/bin/env bash
# Records what vesk-run prints for every fixture (tests/fixtures/*) and every example
# (examples/*), or compares it byte for byte with an earlier record: a change to the
# machine that is meant to change nothing observable is checked with it.
#
# Each program runs three times: with the trace, the stack sizes and the cell addresses
# (--trace --stacks --ds), with the extended listing (--extended --listing), and with the
# smallest stacks (--main 1 --data 1). A run's output (standard output and standard error
# in the order they were written) and its exit code are kept; a run is stopped after its
# first 16 MB of output, or after 60 seconds. The random generator gets a fixed seed.
#
# Usage: scripts/compare_outputs.sh VESK_RUN record DIR    (writes DIR, emptied first)
#        scripts/compare_outputs.sh VESK_RUN compare DIR   (exits 1 when a run differs)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

usage() {
  echo "usage: scripts/compare_outputs.sh VESK_RUN record|compare DIR" >&2
  exit 64
}
[ $# -eq 3 ] || usage
vesk="$(realpath "$1")"
mode="$2"
dir="$3"
[ -x "$vesk" ] || { echo "not an executable: $1" >&2; exit 64; }
case "$mode" in record | compare) ;; *) usage ;; esac

# run_case VESK NAME SOURCE_DIR PROGRAM GOAL STDIN OUT_DIR: runs one program with each
# option set in a fresh copy of its folder and writes OUT_DIR/NAME.SET.{out,code}.
# (It runs in the shells of xargs, so the option sets are written here.)
# shellcheck disable=SC2317  # called through xargs
run_case() {
  local vesk="$1" name="$2" src="$3" prog="$4" goal="$5" input="$6" out="$7" set scratch
  # The option sets, by the name their outputs are kept under.
  declare -A sets=([trace]="--trace --stacks --ds" [listing]="--extended --listing"
                   [small]="--main 1 --data 1")
  for set in trace listing small; do
    scratch="$(mktemp -d)"
    cp -r "$src/." "$scratch/"
    local args=()
    read -r -a args <<<"${sets[$set]}"
    local goal_arg=()
    [ -n "$goal" ] && goal_arg=("$goal")
    (
      cd "$scratch" || exit 1
      if [ -n "$input" ]; then exec <"$input"; else exec </dev/null; fi
      VESK_RANDOM_SEED=1 timeout 60 "$vesk" "${args[@]}" "$prog" "${goal_arg[@]}" 2>&1 |
        head -c 16000000 >"$out/$name.$set.out"
      echo "${PIPESTATUS[0]}" >"$out/$name.$set.code"
    )
    rm -rf "$scratch"
  done
}
export -f run_case

# The cases, one line each: name, folder, program, goal (or -), standard input (or -).
cases() {
  local d e base
  for d in "$VESK_ROOT"/tests/fixtures/*/; do
    d="${d%/}"
    [ -f "$d/prog.vkp" ] || continue
    local goal=- input=-
    [ -f "$d/goal.vkg" ] && goal=goal.vkg
    [ -f "$d/stdin" ] && input="$d/stdin"
    echo "fixture.$(basename "$d") $d prog.vkp $goal $input"
  done
  for e in "$VESK_ROOT"/examples/*.vkp; do
    base="$(basename "$e" .vkp)"
    local goal=- input=-
    [ -f "$VESK_ROOT/examples/$base.vkg" ] && goal="$base.vkg"
    [ -f "$VESK_ROOT/examples/$base.in" ] && input="$VESK_ROOT/examples/$base.in"
    echo "example.$base $VESK_ROOT/examples $base.vkp $goal $input"
  done
}

out="$dir"
[ "$mode" = compare ] && out="$(mktemp -d)"
if [ "$mode" = record ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
fi
out="$(realpath "$out")"

cases | while read -r name src prog goal input; do
  [ "$goal" = - ] && goal=""
  [ "$input" = - ] && input=""
  printf '%s\0' "$vesk" "$name" "$src" "$prog" "$goal" "$input" "$out"
done | xargs -0 -n 7 -P "$VESK_JOBS" bash -c 'run_case "$@"' _

runs="$(find "$out" -name '*.code' | wc -l)"
if [ "$mode" = record ]; then
  echo "recorded $runs runs in $dir"
  exit 0
fi
if diff -r -q "$dir" "$out" >"$out.diff"; then
  echo "all $runs runs print what $dir holds"
  rm -rf "$out" "$out.diff"
  exit 0
fi
cat "$out.diff"
echo "!!!! runs differ from $dir (the new outputs are in $out)"
exit 1
