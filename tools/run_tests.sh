#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" test
QY_REQUIRE_ALL_STAGES=ON bash "$root/tools/build.sh"
cd "$root/build"
ctest --output-on-failure -j2
