#!/usr/bin/env bash
# Configures and builds the project into build/ (Release): the targets named
# on the command line, or everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# QY_REQUIRE_ALL_STAGES=ON (run_tests.sh) makes configure fail when a test
# stage cannot run; its one line saying which stages are on is shown.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release \
  -DQY_REQUIRE_ALL_STAGES="${QY_REQUIRE_ALL_STAGES:-OFF}" -DQY_CORPUS_DIR="${QY_CORPUS_DIR:-}" | { grep "Test stages" >&2 || true; }
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j"$(nproc)" "${targets[@]}" -- --no-print-directory >/dev/null
