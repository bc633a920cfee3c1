#!/usr/bin/env bash
# Times the benchmark programs of bench/ (naive reverse, fib, queens, table lookup, tak,
# quicksort) with vesk-run, SWI-Prolog and GNU Prolog (native code from gplc), each run as a
# whole process, and prints the median wall-clock time of REPEATS runs with the ratios
# VESK/SWI and VESK/GNU. Every run's output is checked against the expected result; a run
# that fails or times out shows n/a, a wrong result is reported as a MISMATCH (and the
# script then exits 1).
#
# Beside the times it prints the instructions per logical inference (a call of one of the
# program's predicates) that callgrind counts for each system: every program is run at a
# small and a large size, and the difference of the instruction counts is divided by the
# difference of the inference counts (bench/count_inferences.pl counts them on the Prolog
# twin), so that start-up and loading cancel out. These counts do not depend on the load
# of the machine.
#
# Usage: scripts/bench_peers.sh [REPEATS]          (default 5)
# Environment:
#   VESK_RUN=PATH      time this vesk-run instead of building build-bench/vesk-run
#   SWI_FLAGS=FLAGS    swipl flags in front of "-q -g main -t halt" (default: -O)
#   BENCH_TIMEOUT=S    seconds after which one run is stopped and counted as failed (600)
#   BENCH_ONLY="A B"   run only these benchmarks (of: nrev fib queens lookup tak qsort)
#   BENCH_INSTR=0      leave out the instruction counts (they need valgrind)
#   BENCH_WORK=DIR     the working directory of the runs (default build-bench/peers)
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
read -r -a benchmarks <<<"${BENCH_ONLY:-nrev fib queens lookup tak qsort}"
count_instructions="${BENCH_INSTR:-1}"
build="build-bench"
work="${BENCH_WORK:-$VESK_ROOT/$build/peers}"

# What each benchmark prints: the peers print exactly this line; vesk-run prints it as the
# value of the goal variable (compared with all blanks and line breaks removed).
declare -A expected=(
  [nrev]="[30,29,28,27,26,25,24,23,22,21,20,19,18,17,16,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1]"
  [fib]="832040"
  [queens]="2680"
  [lookup]="299890"
  [tak]="7"
  [qsort]="[0,2,4,6,7,8,10,11,11,17,18,18,21,27,27,28,28,28,29,31,32,33,37,39,40,46,47,51,53,53,55,59,61,63,65,66,74,74,75,81,82,83,85,85,90,92,94,95,99,99]"
)
declare -A goal_var=([nrev]=R [fib]=F [lookup]=V [tak]=A [qsort]=R)
queens_solutions=2680

# ---- the peers and the build ----

peers_missing() {
  local packages=()
  command -v swipl >/dev/null 2>&1 || packages+=(swi-prolog-nox)
  command -v gplc >/dev/null 2>&1 || packages+=(gprolog)
  [ "$count_instructions" = 0 ] || command -v valgrind >/dev/null 2>&1 || packages+=(valgrind)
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
gnu_sizes=(LOCALSZ=262144 GLOBALSZ=262144 TRAILSZ=262144)
gnu_env=(env "${gnu_sizes[@]}")

have_swi=0
command -v swipl >/dev/null 2>&1 && have_swi=1
declare -A gnu_ok=()
# gnu_compile NAME: compiles NAME.pl with gplc into the executable NAME_gnu.
gnu_compile() {
  { cat "$1.pl"; echo; echo ':- initialization(main).'; } >"${1}_gnu.pl"
  gplc --no-top-level -o "${1}_gnu" "${1}_gnu.pl" >"${1}_gnu.log" 2>&1
}

if command -v gplc >/dev/null 2>&1; then
  echo "== compiling the GNU Prolog programs with gplc"
  for b in "${benchmarks[@]}"; do
    if gnu_compile "$b"; then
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

# ---- instructions per inference (callgrind) ----

# The two sizes of each program: iterations of the loop (nrev, lookup, tak, qsort), fib's
# argument, or the number of queens.
declare -A size_small=([nrev]=1000 [fib]=20 [queens]=7 [lookup]=10000 [tak]=2 [qsort]=200)
declare -A size_large=([nrev]=4000 [fib]=24 [queens]=9 [lookup]=110000 [tak]=12 [qsort]=2000)

# variant BENCH N: writes BENCH_N.vkp, .vkg and .pl, the benchmark at size N.
variant() {
  local b="$1" n="$2" out="$1_$2" edit list
  case "$b" in
    nrev) edit="s/300000/$n/g" ;;
    fib) edit="s/fib(30,/fib($n,/" ;;
    queens)
      list="$(seq -s, 1 "$n")"
      edit="s/\[1,2,3,4,5,6,7,8,9,10,11\]/[$list]/"
      ;;
    lookup) edit="s/999999/$((n - 1))/g" ;;
    tak) edit="s/\<100\>/$n/g" ;;
    qsort) edit="s/20000/$n/g" ;;
  esac
  for ext in vkp vkg pl; do sed "$edit" "$b.$ext" >"$out.$ext"; done
}

# instructions COMMAND...: the instructions callgrind counts for COMMAND, empty if it fails.
instructions() {
  local log
  log="$(mktemp)"
  if timeout "$run_timeout" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
      >/dev/null 2>"$log"; then
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log"
  fi
  rm -f "$log"
}

# inferences NAME: the inferences of NAME.pl, from its run under bench/count_inferences.pl.
inferences() {
  swipl -q -g "count_inferences('$1.pl')" -t halt "$VESK_ROOT/bench/count_inferences.pl" \
    2>&1 >/dev/null | sed -n 's/^inferences \([0-9]*\)$/\1/p'
}

# per_inference SYSTEM BENCH: instructions per inference of SYSTEM on BENCH, or n/a.
per_inference() {
  local system="$1" b="$2" n counts=() work_done
  for n in "${size_small[$b]}" "${size_large[$b]}"; do
    local name="${b}_$n" count=""
    # shellcheck disable=SC2086  # the flags are words
    case "$system" in
      VESK) count="$(instructions "$vesk" "$name.vkp" "$name.vkg")" ;;
      SWI) count="$(instructions swipl $swi_flags -q -g main -t halt "$name.pl")" ;;
      GNU) gnu_compile "$name" && count="$(export "${gnu_sizes[@]}"; instructions "./${name}_gnu")" ;;
    esac
    [ -n "$count" ] || { echo "n/a"; return; }
    counts+=("$count")
  done
  work_done="$((${inferences_large[$b]} - ${inferences_small[$b]}))"
  awk -v a="${counts[0]}" -v b="${counts[1]}" -v i="$work_done" \
    'BEGIN { if (i > 0) printf "%.0f\n", (b - a) / i; else print "n/a" }'
}

declare -A i_vesk i_swi i_gnu inferences_small inferences_large
if [ "$count_instructions" != 0 ] && command -v valgrind >/dev/null 2>&1 && [ "$have_swi" -eq 1 ]
then
  for b in "${benchmarks[@]}"; do
    echo "== $b: instructions (callgrind, sizes ${size_small[$b]} and ${size_large[$b]})"
    variant "$b" "${size_small[$b]}"
    variant "$b" "${size_large[$b]}"
    inferences_small[$b]="$(inferences "${b}_${size_small[$b]}")"
    inferences_large[$b]="$(inferences "${b}_${size_large[$b]}")"
    if [ -z "${inferences_small[$b]}" ] || [ -z "${inferences_large[$b]}" ]; then
      echo "note: the inferences of $b could not be counted; its counts show n/a" >&2
      i_vesk[$b]="n/a" i_swi[$b]="n/a" i_gnu[$b]="n/a"
      continue
    fi
    i_vesk[$b]="n/a" i_gnu[$b]="n/a"
    [ -n "$vesk" ] && i_vesk[$b]="$(per_inference VESK "$b")"
    i_swi[$b]="$(per_inference SWI "$b")"
    command -v gplc >/dev/null 2>&1 && i_gnu[$b]="$(per_inference GNU "$b")"
    echo "   VESK ${i_vesk[$b]}  SWI ${i_swi[$b]}  GNU ${i_gnu[$b]}"
  done
else
  count_instructions=0
  [ "${BENCH_INSTR:-1}" = 0 ] ||
    echo "note: valgrind or swipl missing: no instruction counts" >&2
fi

# ---- the table ----

echo
echo "Whole process, median of $repeats runs, wall-clock seconds" \
  "(SWI-Prolog: swipl ${swi_flags:+$swi_flags }-q -g main -t halt; GNU Prolog: gplc native)"
command -v swipl >/dev/null 2>&1 && echo "  $(swipl --version 2>/dev/null)"
command -v gplc >/dev/null 2>&1 && echo "  $(gplc --version 2>&1 | head -n 1)"
echo
if [ "$count_instructions" != 0 ]; then
  echo "Instructions per inference (callgrind): large run minus small run, divided by the"
  echo "difference of their inferences"
  echo
  printf '%-10s %10s %10s %10s %10s %10s %8s %8s %8s\n' benchmark "VESK s" "SWI s" "GNU s" \
    VESK/SWI VESK/GNU "VESK i" "SWI i" "GNU i"
  for b in "${benchmarks[@]}"; do
    printf '%-10s %10s %10s %10s %10s %10s %8s %8s %8s\n' "$b" "${t_vesk[$b]}" "${t_swi[$b]}" \
      "${t_gnu[$b]}" "$(ratio "${t_vesk[$b]}" "${t_swi[$b]}")" \
      "$(ratio "${t_vesk[$b]}" "${t_gnu[$b]}")" "${i_vesk[$b]}" "${i_swi[$b]}" "${i_gnu[$b]}"
  done
else
  printf '%-10s %10s %10s %10s %10s %10s\n' benchmark "VESK s" "SWI s" "GNU s" VESK/SWI VESK/GNU
  for b in "${benchmarks[@]}"; do
    printf '%-10s %10s %10s %10s %10s %10s\n' "$b" "${t_vesk[$b]}" "${t_swi[$b]}" "${t_gnu[$b]}" \
      "$(ratio "${t_vesk[$b]}" "${t_swi[$b]}")" "$(ratio "${t_vesk[$b]}" "${t_gnu[$b]}")"
  done
fi
mismatches="$(wc -l <"$mismatch_log")"
if [ "$mismatches" -ne 0 ]; then
  echo
  echo "!!!! $mismatches MISMATCH(ES): a time marked ! comes from a run with a wrong result" \
    "(see above; the outputs are in $work)"
  exit 1
fi
