#!/usr/bin/env bash
# Sets up and builds the four programs (multitab, monotab, selpost and qyjob,
# into build/), makes the bundled example with qyjob (the template and the job
# file of docs/examples under out/example/drives, the host's drive D:), runs
# multitab on it and prints where the filled workbook is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" build
bash "$root/tools/build.sh" multitab monotab selpost qyjob
drives="$root/out/example/drives"
qyjob="$root/build/qyjob/qyjob"
mkdir -p "$drives/d/templates" "$drives/d/qy_conf/temp"
rm -f "$drives/d/qy_conf/temp/multitab_filled.xlsx"
"$qyjob" template "$root/docs/examples/material_list.template.json" -o "$drives/d/templates/material_list.xlsx" >/dev/null
"$qyjob" make "$root/docs/examples/multitab.json" -o "$drives/d/qy_conf/temp/multitab_temp.dat"
QY_DRIVES="$drives" "$root/build/multitab/multitab"
