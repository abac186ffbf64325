#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and ASan + UBSan) into
# build-fuzz/, makes their seed corpora with the test writers and runs each
# target for the given number of seconds (600 by default), one after another
# at the lowest priority. Targets may be named after the seconds; by default
# all run. Corpora grow in build-fuzz/corpus/<target>; a crash is kept as
# build-fuzz/findings/<target>/crash-* and stops that target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_multitab_job fuzz_monotab_job fuzz_selpost_job fuzz_package fuzz_picture)
out="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Debug -DQY_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DQY_WINE_TESTS=OFF -DQY_SANITIZED=ON >/dev/null
cmake --build "$out" -j2 --target make_fuzz_seeds "${targets[@]}" -- --no-print-directory >/dev/null
"$out/tests/fuzz/make_fuzz_seeds" "$out/seeds"
for target in "${targets[@]}"; do
  seeds="${target#fuzz_}"
  mkdir -p "$out/corpus/$target" "$out/findings/$target"
  echo "== $target: $seconds s" >&2
  # -close_fd_mask=3: the programs' messages would drown libFuzzer's report.
  nice -n 19 "$out/tests/fuzz/$target" "$out/corpus/$target" "$out/seeds/$seeds" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -max_len=262144 -close_fd_mask=3 \
    -artifact_prefix="$out/findings/$target/" -print_final_stats=1 2>&1 |
    grep -E "^(#[0-9]+[[:space:]]+(DONE|INITED)|stat::|==[0-9]+==ERROR|SUMMARY|Done )" >&2 || true
done
