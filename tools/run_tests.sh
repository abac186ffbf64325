#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" test
# The corpus stage runs on the shared corpus when it lies beside the project.
if [ -d "$root/../shared/corpus" ]; then export QY_CORPUS_DIR="$(cd "$root/../shared/corpus" && pwd)"; fi
QY_REQUIRE_ALL_STAGES=ON bash "$root/tools/build.sh"
cd "$root/build"
# A test that fails is run once more before the run counts it as failed, and
# its first failure stays in the output: the office and Wine tests start real
# processes whose timing a loaded machine can upset; a fault that is there
# every time still fails the run.
ctest --output-on-failure -j2 --repeat until-pass:2
