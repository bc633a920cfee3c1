#!/usr/bin/env bash
# Times the benchmark programs of bench/ (naive reverse, fib, queens, table lookup) with
# vesk-run, SWI-Prolog and GNU Prolog (native code from gplc), each run as a whole process,
# and prints the median wall-clock time of REPEATS runs with the ratios VESK/SWI and VESK/GNU.
# Every run's output is checked against the expected result; a run that fails or times out
# shows n/a, a wrong result is reported as a MISMATCH (and the script then exits 1).
#
# Usage: scripts/bench_peers.sh [REPEATS]          (default 5)
# Environment:
#   VESK_RUN=PATH      time this vesk-run instead of building build-bench/vesk-run
#   SWI_FLAGS=FLAGS    swipl flags in front of "-q -g main -t halt" (default: -O)
#   BENCH_TIMEOUT=S    seconds after which one run is stopped and counted as failed (600)
#   BENCH_ONLY="A B"   run only these benchmarks (of: nrev fib queens lookup)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT" || exit 1

repeats="${1:-5}"
if ! [[ "$repeats" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/bench_peers.sh [REPEATS]   (REPEATS a positive number, default 5)" >&2
  exit 64
fi
swi_flags="${SWI_FLAGS--O}"
run_timeout="${BENCH_TIMEOUT:-600}"
read -r -a benchmarks <<<"${BENCH_ONLY:-nrev fib queens lookup}"
build="build-bench"
work="$VESK_ROOT/$build/peers"

# What each benchmark prints: the peers print exactly this line; vesk-run prints it as the
# value of the goal variable (compared with all blanks and line breaks removed).
declare -A expected=(
  [nrev]="[30,29,28,27,26,25,24,23,22,21,20,19,18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1]"
  [fib]="832040"
  [queens]="2680"
  [lookup]="299890"
)
declare -A goal_var=([nrev]=R [fib]=F [lookup]=V)
queens_solutions=2680

# ---- the peers and the build ----

peers_missing() {
  local packages=()
  command -v swipl >/dev/null 2>&1 || packages+=(swi-prolog-nox)
  command -v gplc >/dev/null 2>&1 || packages+=(gprolog)
  echo "${packages[@]}"
}

missing="$(peers_missing)"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: $missing"
    apt-get update
    # shellcheck disable=SC2086  # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  else
    echo "note: not root, so not installing: $missing (install them, or run as root);" \
      "their columns show n/a" >&2
  fi
fi
vesk_install_missing

vesk=""
if [ -n "${VESK_RUN:-}" ]; then
  vesk="$VESK_RUN"
  echo "vesk-run: $vesk (from VESK_RUN)"
else
  echo "== building $build/vesk-run (Release)"
  if cmake -S "$VESK_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
     cmake --build "$build" -j "$VESK_JOBS" --target vesk-run >"$build.log" 2>&1; then
    vesk="$VESK_ROOT/$build/vesk-run"
    rm -f "$build.log"
  else
    echo "note: the build of vesk-run failed (see $build.log); the VESK column shows n/a" >&2
  fi
fi

# ---- the programs, in one working directory ----

rm -rf "$work"
mkdir -p "$work"
cp bench/*.vkp bench/*.vkg bench/*.pl "$work/"
bench/gen_lookup_table.sh "$work"
cd "$work" || exit 1

# The doubly recursive fib keeps every frame and choice point until it ends: GNU Prolog's
# default stacks (16 MiB local, 32 MiB global) are too small for it. Sizes in KiB.
gnu_env=(env LOCALSZ=262144 GLOBALSZ=262144 TRAILSZ=262144)

have_swi=0
command -v swipl >/dev/null 2>&1 && have_swi=1
declare -A gnu_ok=()
if command -v gplc >/dev/null 2>&1; then
  echo "== compiling the GNU Prolog programs with gplc"
  for b in "${benchmarks[@]}"; do
    { cat "$b.pl"; echo; echo ':- initialization(main).'; } >"${b}_gnu.pl"
    if gplc --no-top-level -o "${b}_gnu" "${b}_gnu.pl" >"${b}_gnu.log" 2>&1; then
      gnu_ok[$b]=1
    else
      echo "note: gplc failed on $b (see $work/${b}_gnu.log); its GNU cell shows n/a" >&2
    fi
  done
fi

# ---- timing and checking ----

# measure runs in a subshell: mismatches are counted in a file.
mismatch_log="$work/MISMATCHES"
: >"$mismatch_log"

mismatch() {
  echo "$*" >>"$mismatch_log"
  echo "" >&2
  echo "!!!! MISMATCH: $*" >&2
  echo "" >&2
}

# time_run OUT ERR COMMAND...: runs COMMAND (with the time limit), standard output to OUT and
# standard error to ERR; prints the wall-clock seconds and returns COMMAND's exit status.
time_run() {
  local out="$1" err="$2" t0 t1 rc
  shift 2
  t0=$(date +%s%N)
  timeout "$run_timeout" "$@" >"$out" 2>"$err"
  rc=$?
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
  return "$rc"
}

# output_ok SYSTEM BENCH OUT: whether OUT holds the benchmark's expected result.
output_ok() {
  local system="$1" b="$2" out="$3" flat
  if [ "$system" = VESK ]; then
    flat="$(tr -d ' \t\r\n' <"$out")"
    if [ "$b" = queens ]; then
      [[ "$flat" == *"****Solution"* ]]
    else
      [[ "$flat" == *"${goal_var[$b]}:${expected[$b]}"* ]]
    fi
  else
    [ "$(tr -d ' \t\r\n' <"$out")" = "${expected[$b]}" ]
  fi
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2];
          else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure SYSTEM BENCH COMMAND...: REPEATS timed runs; prints the median seconds, or n/a
# when a run fails (the reason goes to standard error). A wrong output is a mismatch, and
# the time is then marked with "!".
measure() {
  local system="$1" b="$2" i t rc times=() out="$work/$1.$2.out" err="$work/$1.$2.err" mark=""
  shift 2
  for ((i = 1; i <= repeats; i++)); do
    t="$(time_run "$out" "$err" "$@")"
    rc=$?
    if [ "$rc" -ne 0 ]; then
      if [ "$rc" -eq 124 ]; then
        echo "note: $system $b: stopped after ${run_timeout} s" >&2
      else
        echo "note: $system $b: exit code $rc: $(head -c 300 "$err" | tr '\n' ' ')" >&2
      fi
      echo "n/a"
      return
    fi
    if [ -z "$mark" ] && ! output_ok "$system" "$b" "$out"; then
      mismatch "$system $b printed $(head -c 400 "$out" | tr '\n' ' ') -- expected ${expected[$b]}"
      mark="!"
    fi
    times+=("$t")
  done
  echo "$(median "${times[@]}")$mark"
}

ratio() {
  case "$1$2" in
    *n/a*) echo "n/a" ;;
    *) awk -v a="${1%!}" -v b="${2%!}" 'BEGIN { if (b > 0) printf "%.2f\n", a / b; else print "n/a" }' ;;
  esac
}

declare -A t_vesk t_swi t_gnu
for b in "${benchmarks[@]}"; do
  echo "== $b"
  if [ -n "$vesk" ]; then
    t_vesk[$b]="$(measure VESK "$b" "$vesk" "$b.vkp" "$b.vkg")"
  else
    t_vesk[$b]="n/a"
  fi
  if [ "$have_swi" -eq 1 ]; then
    # shellcheck disable=SC2086  # the flags are words
    t_swi[$b]="$(measure SWI "$b" swipl $swi_flags -q -g main -t halt "$b.pl")"
  else
    t_swi[$b]="n/a"
  fi
  if [ -n "${gnu_ok[$b]:-}" ]; then
    t_gnu[$b]="$(measure GNU "$b" "${gnu_env[@]}" "./${b}_gnu")"
  else
    t_gnu[$b]="n/a"
  fi
  echo "   VESK ${t_vesk[$b]}  SWI ${t_swi[$b]}  GNU ${t_gnu[$b]}"
done

# The queens run walks the solutions by failure and prints none of them, so they are
# checked once more, untimed, by a goal that lists them all: their number, and, with
# SWI-Prolog at hand, the solutions themselves in the order of SWI-Prolog's backtracking.
if [[ " ${benchmarks[*]} " == *" queens "* && "${t_vesk[queens]}" != "n/a" ]]; then
  timeout "$run_timeout" "$vesk" queens.vkp queens_all.vkg >VESK.queens_all.out 2>VESK.queens_all.err
  count="$(grep -c '^    \*\*\*\* Solution' VESK.queens_all.out)"
  if [ "$count" -ne "$queens_solutions" ]; then
    mismatch "VESK queens_all.vkg gave $count solutions -- expected $queens_solutions"
    t_vesk[queens]="${t_vesk[queens]%!}!"
  elif [ "$have_swi" -eq 1 ]; then
    grep '^  Qs: ' VESK.queens_all.out | sed 's/^  Qs: //' >VESK.queens_all.lists
    swipl -q -g "forall(queens([1,2,3,4,5,6,7,8,9,10,11], [], Qs), (write(Qs), nl))" \
      -t halt queens.pl >SWI.queens_all.lists 2>&1
    if ! cmp -s VESK.queens_all.lists SWI.queens_all.lists; then
      mismatch "VESK queens_all.vkg: the solutions differ from SWI-Prolog's" \
        "(diff $work/VESK.queens_all.lists $work/SWI.queens_all.lists)"
      t_vesk[queens]="${t_vesk[queens]%!}!"
    fi
  fi
fi

# ---- the table ----

echo
echo "Whole process, median of $repeats runs, wall-clock seconds" \
  "(SWI-Prolog: swipl ${swi_flags:+$swi_flags }-q -g main -t halt; GNU Prolog: gplc native)"
command -v swipl >/dev/null 2>&1 && echo "  $(swipl --version 2>/dev/null)"
command -v gplc >/dev/null 2>&1 && echo "  $(gplc --version 2>&1 | head -n 1)"
echo
printf '%-10s %10s %10s %10s %10s %10s\n' benchmark "VESK s" "SWI s" "GNU s" VESK/SWI VESK/GNU
for b in "${benchmarks[@]}"; do
  printf '%-10s %10s %10s %10s %10s %10s\n' "$b" "${t_vesk[$b]}" "${t_swi[$b]}" "${t_gnu[$b]}" \
    "$(ratio "${t_vesk[$b]}" "${t_swi[$b]}")" "$(ratio "${t_vesk[$b]}" "${t_gnu[$b]}")"
done
mismatches="$(wc -l <"$mismatch_log")"
if [ "$mismatches" -ne 0 ]; then
  echo
  echo "!!!! $mismatches MISMATCH(ES): a time marked ! comes from a run with a wrong result" \
    "(see above; the outputs are in $work)"
  exit 1
fi
