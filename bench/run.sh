#!/usr/bin/env bash
# Sets up and builds the project, then runs the benchmark (bench/paged_bench.cpp):
# multitab against libxlsxwriter's constant-memory mode on the same cells, the
# template with formatted rows below the table, monotab and selpost per cell,
# printing medians of interleaved runs and their ratios. Arguments go to the
# benchmark (--rounds N, --quick).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" bench
# A build folder of its own, without the tests (the bench profile has no GoogleTest).
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target paged_bench -- --no-print-directory >/dev/null
"$build/bench/paged_bench" "$build" "$@"
