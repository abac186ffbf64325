#!/usr/bin/env bash
# The benchmark under Wine (bench/wine_bench.cpp): multitab on Windows through
# the automation path on the stand-in server against its embedded engine, and
# against the Linux build on the same job. Builds what it needs in build-bench/
# (the Linux programs and the benchmark, as bench/run.sh does), the Windows
# programs in build-bench/windows/ and the stand-in server in
# build-bench/standin/, and makes a Wine prefix of its own in
# build-bench/wine-prefix/ with the stand-in registered there. Arguments go to
# the benchmark (--rounds N, --quick).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" bench windows
deps="$(bash "$root/tools/windows_deps.sh")"
toolchain="$root/cmake/mingw-w64.cmake"
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target multitab wine_bench -- --no-print-directory >/dev/null
cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DQY_MINGW_DEPS_PREFIX="$deps" >/dev/null
cmake --build "$build/windows" -j"$(nproc)" --target multitab -- --no-print-directory >/dev/null
cmake -S "$root/tests/wine/standin" -B "$build/standin" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/standin" -j"$(nproc)" -- --no-print-directory >/dev/null

prefix="$build/wine-prefix"
locale="$build/wine-locale"
bash "$root/tests/wine/wine_prefix.sh" setup "$prefix" "$locale" "$build/standin/qy_standin.dll"
echo "$(wine --version), $(nproc) core(s)"
"$build/bench/wine_bench" --windows "$build/windows" --linux "$build" --prefix "$prefix" --locale "$locale" "$@"
