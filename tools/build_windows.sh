#!/usr/bin/env bash
# Cross-builds the Windows programs (multitab.exe, monotab.exe, selpost.exe)
# with mingw-w64 into build-win/ (or the folder given), statically linked, and
# packs them with their notes into qy_tables-<version>-win64.zip there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-win}"
bash "$root/tools/setup.sh" windows
# The libraries built from Debian's sources (once; later runs reuse them).
deps="$(bash "$root/tools/windows_deps.sh")"
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQY_MINGW_DEPS_PREFIX="$deps" >/dev/null
cmake --build "$out" -j2 -- --no-print-directory >/dev/null
ls "$out"/*/*.exe
(cd "$out" && cpack >/dev/null)
ls "$out"/qy_tables-*-win64.zip
