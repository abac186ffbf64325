#!/usr/bin/env bash
# Makes the packages of a configured and built tree with CPack and checks what
# they hold.
#   package_test.sh linux   <build dir> <version>
#       the .deb (programs, README, the job-format header, declared library
#       dependencies, version, copyright file, changelog, man pages, and no
#       error or warning from lintian) and the .tar.gz (programs, README, header)
#   package_test.sh windows <build dir> <version> <windres>
#       the .zip (the executables, README.txt, the job-format header, the
#       messages' page, each executable's version resource carrying the
#       version, and the licence of everything linked into the executables);
#       README.txt tells the engines and how one is chosen
# The packages must hold the three programs and exactly the programs the build
# declares shipped (<build dir>/shipped_programs.txt): nothing of the tests.
set -euo pipefail
kind="$1" build="$2" version="$3"
mapfile -t programs < <(sort -u "$build/shipped_programs.txt")
for p in multitab monotab selpost; do
  printf '%s\n' "${programs[@]}" | grep -qx "$p" || { echo "FAIL: $p is not a shipped program" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# Fails unless the listing (on stdin) has a line matching the pattern.
expect_entry() { grep -Eq -- "$1" || fail "$2"; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

case "$kind" in
linux)
  deb="$work/out/qy-tables_${version}_$(dpkg --print-architecture).deb"
  tgz="$work/out/qy_tables-${version}-Linux.tar.gz"
  [ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"
  [ -f "$tgz" ] || fail "no $tgz; made: $(ls "$work/out")"

  dpkg-deb -c "$deb" >"$work/deb.list"
  for p in "${programs[@]}"; do
    expect_entry "^-rwxr-xr-x .* \./usr/bin/$p\$" "the .deb has no executable /usr/bin/$p" <"$work/deb.list"
  done
  # Nothing else of the build is shipped beside them.
  shipped="$(sed -n 's|.* \./usr/bin/\(..*\)$|\1|p' "$work/deb.list" | sort | tr '\n' ' ')"
  [ "$shipped" = "$(printf '%s\n' "${programs[@]}" | sort | tr '\n' ' ')" ] ||
    fail "the .deb ships other programs: $shipped"
  expect_entry ' \./usr/share/doc/qy-tables/README\.md$' "the .deb has no README" <"$work/deb.list"
  expect_entry '^-rw-r--r-- .* \./usr/include/qy/job_format\.h$' "the .deb has no /usr/include/qy/job_format.h" <"$work/deb.list"
  expect_entry ' \./usr/share/doc/qy-tables/messages\.md$' "the .deb has no messages.md" <"$work/deb.list"
  for p in "${programs[@]}"; do
    expect_entry "^-rw-r--r-- .* \./usr/share/man/man1/$p\.1\.gz\$" "the .deb has no man page of $p" <"$work/deb.list"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = qy-tables ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
  # The libraries the programs link must be declared, or an install on a
  # machine without them gives programs that do not start.
  depends="$(dpkg-deb -f "$deb" Depends)"
  for lib in libc6 libstdc\\+\\+6 libpugixml libzip zlib1g; do
    echo "$depends" | expect_entry "(^|, )$lib" "the .deb does not depend on $lib: $depends"
  done
  # The programs in the package are whole programs: they load their libraries
  # and tell the package's version.
  dpkg-deb -x "$deb" "$work/root"
  for p in "${programs[@]}"; do
    ldd "$work/root/usr/bin/$p" >"$work/ldd" || fail "ldd $p"
    ! grep -q "not found" "$work/ldd" || fail "$p: $(grep 'not found' "$work/ldd")"
    said="$("$work/root/usr/bin/$p" --version)" || fail "$p --version failed"
    [ "$said" = "$p $version" ] || fail "$p --version says: $said"
  done

  doc="$work/root/usr/share/doc/qy-tables"
  # Debian's machine-readable copyright file, with the project's licence.
  [ "$(head -n1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file is not in Debian's machine-readable format"
  grep -q "^License: Expat$" "$doc/copyright" || fail "the copyright file names no licence"
  # The changelog's latest entry is this version: a new version needs an entry.
  logged="$(dpkg-parsechangelog -l "$doc/changelog.gz" -S Version)" || fail "the changelog cannot be read"
  [ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, the package $version (cmake/debian/changelog)"
  for p in "${programs[@]}"; do
    page="$(zcat "$work/root/usr/share/man/man1/$p.1.gz")"
    grep -q "^$p \\\\- ." <<<"$page" || fail "the man page of $p has no NAME line"
    grep -qF -- '\-\-job' <<<"$page" || [ "$p" = qyjob ] || fail "the man page of $p does not tell --job"
    grep -qF "messages.md" <<<"$page" || fail "the man page of $p does not say where the messages are explained"
  done
  # Debian's checks of a binary package: every error and warning fails.
  # Exit code 1 is a tag at those levels, 2 a lintian that could not check.
  command -v lintian >/dev/null || fail "no lintian (bash tools/setup.sh test)"
  status=0
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log" >&2
    fail "lintian finds errors or warnings in the .deb (exit code $status)"
  fi

  tar -tzvf "$tgz" >"$work/tgz.list"
  for p in "${programs[@]}"; do
    expect_entry "^-rwxr-xr-x .* qy_tables-${version}-Linux/bin/$p\$" "the .tar.gz has no bin/$p" <"$work/tgz.list"
  done
  expect_entry " qy_tables-${version}-Linux/share/doc/qy-tables/README\.md\$" "the .tar.gz has no README" <"$work/tgz.list"
  expect_entry " qy_tables-${version}-Linux/include/qy/job_format\.h\$" "the .tar.gz has no include/qy/job_format.h" <"$work/tgz.list"
  ;;
windows)
  windres="$4"
  zip="$work/out/qy_tables-${version}-win64.zip"
  [ -f "$zip" ] || fail "no $zip; made: $(ls "$work/out")"
  top="qy_tables-${version}-win64"
  (cd "$work" && cmake -E tar xf "$zip")
  # The licences the executables need: the project's, the toolchain's runtime
  # (libstdc++ and libgcc; the C runtime and winpthreads) in every one, and
  # each library that is linked in, known by a text of its own it leaves in
  # the executable.
  licenses=(qy-tables gcc-runtime mingw-w64)
  declare -A mark=([zlib]="Mark Adler" [pugixml]="Start-end tags mismatch"
    [libzip]="Multi-disk zip archives not supported" [libpng]="libpng version" [libjpeg-turbo]="The libjpeg-turbo Project")
  for lib in "${!mark[@]}"; do
    for p in "${programs[@]}"; do
      if grep -qaF "${mark[$lib]}" "$work/$top/$p.exe"; then
        licenses+=("$lib")
        break
      fi
    done
  done
  # Exactly the executables, the notes, the job-format header, the messages'
  # page and those licences, nothing of the build beside them (the folder
  # entries aside).
  (cd "$work" && cmake -E tar tf "$zip") | grep -v '/$' | sort >"$work/zip.list"
  { echo "$top/README.txt"; echo "$top/include/qy/job_format.h"; echo "$top/share/doc/qy-tables/messages.md"
    printf "$top/%s.exe\n" "${programs[@]}"
    printf "$top/licenses/%s.txt\n" "${licenses[@]}"; } | sort >"$work/zip.want"
  diff "$work/zip.want" "$work/zip.list" >&2 ||
    fail "the .zip holds other files than the programs, README.txt, the header and the licences"
  grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$work/$top/licenses/gcc-runtime.txt" ||
    fail "licenses/gcc-runtime.txt has not the GCC Runtime Library Exception"
  grep -q "winpthreads" "$work/$top/licenses/mingw-w64.txt" || fail "licenses/mingw-w64.txt does not cover winpthreads"
  cmp -s "$work/$top/licenses/qy-tables.txt" "$(dirname "$0")/../../LICENSE" || fail "licenses/qy-tables.txt is not LICENSE"
  grep -q 'D:\\qy_conf\\temp' "$work/$top/README.txt" && grep -q QY_MESSAGES "$work/$top/README.txt" ||
    fail "README.txt does not name the host's folder and QY_MESSAGES"
  # The three engines and the ways of choosing one: the command line, the
  # variable and the settings file beside the programs with its engine= line.
  for said in '\bapplication\b' '\bembedded\b' '\bauto\b' '--engine' 'QY_ENGINE' 'qy_tables\.ini' 'engine *='; do
    grep -Eq -- "$said" "$work/$top/README.txt" || fail "README.txt does not explain the engines: no '$said'"
  done
  IFS=. read -r major minor patch <<<"$version"
  for p in "${programs[@]}"; do
    "$windres" -i "$work/$top/$p.exe" -O rc >"$work/$p.rc" || fail "$p.exe has no resources"
    expect_entry "FILEVERSION ${major}, ${minor}, ${patch}, 0" "$p.exe: binary FILEVERSION" <"$work/$p.rc"
    expect_entry "VALUE \"FileVersion\", \"${version}\"" "$p.exe: FileVersion" <"$work/$p.rc"
    expect_entry "VALUE \"ProductVersion\", \"${version}\"" "$p.exe: ProductVersion" <"$work/$p.rc"
    expect_entry "VALUE \"OriginalFilename\", \"$p.exe\"" "$p.exe: OriginalFilename" <"$work/$p.rc"
  done
  ;;
*) fail "unknown kind $kind" ;;
esac
echo "packages of $build hold what they should"
