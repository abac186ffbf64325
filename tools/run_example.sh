#!/usr/bin/env bash
# Sets up and builds the project, makes the bundled example (a template and a
# job file under out/example/drives, the host's drive D:), runs multitab on it
# and prints where the filled workbook is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" build
bash "$root/tools/build.sh" multitab make_example
drives="$root/out/example/drives"
"$root/build/tools/make_example" "$drives"
QY_DRIVES="$drives" "$root/build/multitab/multitab"
