#!/usr/bin/env bash
# Cross-builds the Windows programs (multitab.exe, monotab.exe, selpost.exe)
# with mingw-w64 into build-win/ (or the folder given), statically linked, and
# packs them with their notes into qy_tables-<version>-win64.zip there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-win}"
bash "$root/tools/setup.sh" windows
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j2 -- --no-print-directory >/dev/null
ls "$out"/*/*.exe
(cd "$out" && cpack >/dev/null)
ls "$out"/qy_tables-*-win64.zip
