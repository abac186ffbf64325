#!/usr/bin/env bash
# Sets up and builds the project, then runs the benchmark of the paged-table
# programs and prints wall time and peak memory per scenario.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" bench
bash "$root/tools/build.sh" multitab monotab paged_bench
"$root/build/bench/paged_bench" "$root/build"
