#!/usr/bin/env bash
# Builds the programs and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into a folder of its own (the first argument,
# build/sanitize by default) and runs there every test of the unit stage
# (labels unit, e2e and qyjob). Any sanitizer report fails the stage, even one
# from a program whose test passed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/sanitize}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
# The preloaded test shims are plain C, loaded before the sanitizer runtime.
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:log_path=$out/reports/asan:exitcode=86"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$out/reports/ubsan"
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
  -DQY_WINE_TESTS=OFF -DQY_OFFICE_TESTS=OFF -DQY_SANITIZED=ON >/dev/null
# The whole build, so that no test of those labels lacks its executable.
cmake --build "$out" -j2 -- --no-print-directory >/dev/null
rm -rf "$out/reports"
mkdir -p "$out/reports"
status=0
ctest --test-dir "$out" -L '^(unit|e2e|qyjob)$' -j2 --no-tests=error --output-on-failure || status=$?
if compgen -G "$out/reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  cat "$out"/reports/* >&2
  status=1
fi
exit $status
