#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
#   Builds the fuzz targets in build-fuzz/ (clang, libFuzzer, AddressSanitizer and
#   UndefinedBehaviorSanitizer) and runs fuzz_TARGET (compile, run or regex) for SECONDS on
#   its corpus, build-fuzz/corpus/TARGET, which keeps what it finds, with the seeds of
#   scripts/fuzz_seeds.sh and the language's dictionary. Extra options go to libFuzzer
#   (e.g. -jobs=8 -workers=8). A crash, a hang (an input that takes over -timeout seconds)
#   or a sanitizer report ends it non-zero, the input kept in build-fuzz/artifacts/TARGET/;
#   `build-fuzz/fuzz/fuzz_TARGET FILE` replays one.
# scripts/fuzz.sh --smoke SECONDS
#   Runs each target for SECONDS from its seeds (continuous integration). Without clang's
#   libFuzzer (installed when missing and run as root) it notes so and succeeds, except
#   when CI is set (CI=true): there a skipped fuzz run would pass unseen, so it fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${VESK_FUZZ_DIR:-$root/build-fuzz}"
targets=(compile run regex)

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]   (TARGET: ${targets[*]})" >&2
  echo "       scripts/fuzz.sh --smoke SECONDS" >&2
  exit 64
}

# True when clang++ links a libFuzzer target here.
fuzzer_available() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe="$(mktemp -d)"
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
  local ok=0
  clang++ -fsanitize=fuzzer,address "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || ok=1
  rm -rf "$probe"
  return $ok
}

build() {
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVESK_FUZZ=ON -DVESK_SANITIZE=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)" --target fuzz_all
}

# run TARGET SECONDS [OPTIONS...]
# Its callers test its status, which turns `set -e` off inside it: every step that can
# fail is checked here, so that a run without its seeds is never taken for a clean one.
run() {
  local target="$1" seconds="$2"
  shift 2
  "$root/scripts/fuzz_seeds.sh" "$dir/seeds" ||
    { echo "fuzz: scripts/fuzz_seeds.sh failed: no run without the seeds" >&2; return 70; }
  mkdir -p "$dir/corpus/$target" "$dir/work/$target" "$dir/artifacts/$target" || return 70
  # The run's cwd is a folder of its own: include names resolve there.
  cd "$dir/work/$target" || return 70
  local status=0
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -dict="$dir/vesk.dict" \
    -timeout=10 -max_len=16384 -rss_limit_mb=3072 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$target/" "$@" \
    "$dir/corpus/$target" "$dir/seeds/$target" || status=$?
  cd "$root"
  return $status
}

[ $# -ge 2 ] || usage
if [ "$1" = "--smoke" ]; then
  seconds="$2"
  if ! fuzzer_available && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing: clang libclang-rt-dev"
    DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-dev >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-dev >/dev/null 2>&1; } ||
      true
  fi
  if ! fuzzer_available; then
    if [ -n "${CI:-}" ]; then
      echo "error: clang's libFuzzer is not available, and CI is set: the fuzz smoke runs" \
        "cannot be skipped here (apt-get install clang libclang-rt-dev)" >&2
      exit 1
    fi
    echo "note: clang's libFuzzer is not available here: the fuzz smoke runs are skipped"
    exit 0
  fi
  build
  for target in "${targets[@]}"; do
    echo "== fuzz_$target for ${seconds}s"
    # Each smoke run starts from the seeds alone, so that it is the same on every machine.
    rm -rf "$dir/corpus/$target"
    log="$dir/smoke_$target.log"
    status=0
    run "$target" "$seconds" >"$log" 2>&1 || status=$?
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|== )' "$log" || true
    if [ "$status" -eq 70 ]; then
      tail -n 20 "$log"
      echo "fuzz_$target could not be run (see above)"
      exit 1
    elif [ "$status" -ne 0 ]; then
      tail -n 60 "$log"
      echo "fuzz_$target found a fault (exit $status): the input is in $dir/artifacts/$target/"
      exit 1
    fi
  done
  exit 0
fi

target="$1"
seconds="$2"
shift 2
[[ " ${targets[*]} " == *" $target "* ]] || usage
fuzzer_available || { echo "clang's libFuzzer is not available (apt-get install clang libclang-rt-dev)" >&2; exit 69; }
build
run "$target" "$seconds" "$@"
