#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds the engine with
# AddressSanitizer, UndefinedBehaviorSanitizer and the checked address space and runs its
# tests again, and the differential tester's first 300 seeds with it; then runs each fuzz
# target briefly (skipped without clang's libFuzzer). Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$VESK_ROOT"

vesk_install_missing

echo "== build/ (RelWithDebInfo)"
vesk_build build
ctest --test-dir build -j "$VESK_JOBS" --output-on-failure --timeout 900

echo "== build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer, checked address space)"
vesk_build build-asan -DVESK_SANITIZE=ON
ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan -j "$VESK_JOBS" --output-on-failure --timeout 900

echo "== differential tester (300 seeds against SWI-Prolog, on the checked build)"
ASAN_OPTIONS="abort_on_error=1:detect_leaks=0" scripts/differential.sh build-asan/vesk-run 300

echo "== build-fuzz/ (libFuzzer smoke runs: each fuzz target for 20 s from its seeds)"
scripts/fuzz.sh --smoke 20

echo "== all tests passed"
