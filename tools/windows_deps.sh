#!/usr/bin/env bash
# Static mingw-w64 builds of the libraries the workbook engine links on
# Windows: pugixml, libzip, libpng and libjpeg-turbo, built from Debian's own
# source packages at the versions Debian ships (Debian's patches applied), with
# the project's toolchain file. zlib is Debian's libz-mingw-w64-dev, not built.
#
#   bash tools/windows_deps.sh [CACHE_DIR]
#
# Prints the prefix that holds them (include/, lib/, lib/pkgconfig/,
# lib/cmake/) on standard output; progress and errors go to standard error.
# The prefix is CACHE_DIR/<key> (CACHE_DIR defaults to
# ${XDG_CACHE_HOME:-$HOME/.cache}/qy-tables/mingw-deps), the key made of the
# four source versions, the compiler's and a hash of the recipe, so a build is
# made once and a second run only prints its prefix. Configure the project
# with -DQY_MINGW_DEPS_PREFIX=<prefix> (cmake/mingw-w64.cmake) to find them.
#
# Fetching needs no root and leaves the system's apt setup alone: apt runs with
# a private source list, derived from the machine's Debian entries with Types
# deb-src, and private index and cache folders. apt checks the sources against
# the archive's signed indexes as it does for any package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/qy-tables/mingw-deps}"
toolchain="$root/cmake/mingw-w64.cmake"
triplet=x86_64-w64-mingw32

# The build recipe, this script and the toolchain file, is part of the key too
# (a short hash of both): a prefix built another way is not taken for this one.
recipe="$(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-8)"

# Debian's source packages, in build order, and the binary package of each
# whose candidate version (from the system's package lists, no download) names
# the source version to build: the packages the Linux build uses.
sources=(pugixml libzip libpng1.6 libjpeg-turbo)
declare -A version_from=(
  [pugixml]=libpugixml-dev [libzip]=libzip-dev [libpng1.6]=libpng-dev [libjpeg-turbo]=libjpeg-dev)

say() { echo "windows deps: $*" >&2; }
fail() { say "$*"; exit 1; }

# The source versions of the binary packages' candidates, one apt look-up for
# all: "Source: name (version)" when the binary was rebuilt on its own (a +bN
# suffix), its Version otherwise. Prints "binary source version" lines.
candidate_sources() {
  apt-cache show --no-all-versions "$@" 2>/dev/null | awk '
    /^Package: / { bin = $2; src = $2; sv = "" }
    /^Source: / { src = $2; if ($3 != "") { sv = $3; gsub(/[()]/, "", sv) } }
    /^Version: / { v = $2 }
    /^$/ && bin != "" { print bin, src, (sv != "" ? sv : v); bin = "" }
    END { if (bin != "") print bin, src, (sv != "" ? sv : v) }'
}

cxx="$(command -v "$triplet-g++-posix" || true)"
cc="$(command -v "$triplet-gcc-posix" || true)"
[ -n "$cxx" ] && [ -n "$cc" ] || fail "no $triplet-g++-posix / $triplet-gcc-posix; run: bash tools/setup.sh windows"
# The compiler's version: its Debian package's (the compiler itself says only
# "12-posix"), so a rebuilt toolchain gets a new prefix.
compiler_package="$(dpkg-query -S "$(readlink -f "$cxx")" 2>/dev/null | cut -d: -f1 | head -n1)"
compiler_version="$(dpkg-query -W -f='${Version}' "$compiler_package" 2>/dev/null)" ||
  compiler_version="$("$cxx" -dumpfullversion)"
# libjpeg-turbo's SIMD code needs nasm; without it the portable C code is
# built, and the key says so.
simd=ON
command -v nasm >/dev/null || simd=OFF

# The folder name of a set of versions. No epoch: a colon would split search
# paths.
key_of() {
  local -n versions="$1"
  local src key=""
  for src in "${sources[@]}"; do key+="${src}-${versions[$src]#*:}_"; done
  key+="gcc-${compiler_version#*:}_${recipe}"
  [ "$simd" = ON ] || key+="-nosimd"
  echo "$key"
}

declare -A wanted built_into
for src in "${sources[@]}"; do built_into[${version_from[$src]}]="$src"; done
while read -r bin src v; do
  [ "$src" != "${built_into[$bin]:-}" ] || wanted[$src]="$v"
done < <(candidate_sources "${version_from[@]}")
for src in "${sources[@]}"; do
  [ -n "${wanted[$src]:-}" ] ||
    fail "apt has no candidate of ${version_from[$src]} built from $src (for the $src version); run apt-get update"
done
wanted_key="$(key_of wanted)"

# A made prefix, or the link to the one built in its stead (see fetch below).
done_prefix() {
  [ -d "$cache/$wanted_key" ] || return 1
  (cd "$cache/$wanted_key" && pwd -P)
}
done_prefix && exit 0

for tool in cmake make dpkg-source apt-get flock; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run: bash tools/setup.sh windows"
done
zlib_dir="/usr/$triplet"
[ -f "$zlib_dir/lib/libz.a" ] && [ -f "$zlib_dir/include/zlib.h" ] ||
  fail "Debian's mingw-w64 zlib is missing; run: bash tools/setup.sh windows"

mkdir -p "$cache"
# One build of a key at a time; whoever waited finds the prefix made.
exec 9>"$cache/$wanted_key.lock"
flock -n 9 || { say "waiting for another run that builds the same libraries"; flock 9; }
done_prefix && exit 0

work="$cache/$wanted_key.work"
rm -rf "$work"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" \
  "$work/src" "$work/logs"

# --- Debian's sources, through a private apt configuration ----------------
#
# Which of the machine's entries are Debian's: an entry whose Signed-By names
# keyring files is Debian's when every one of them is one of Debian's archive
# keyrings (debian-archive-*, from the debian-archive-keyring package); an
# entry without Signed-By (trusted through apt's global keyrings) is Debian's
# when a URI has "debian" in it. Third-party repositories set up as their
# vendors advise carry a Signed-By of their own keyring and are skipped, as are
# inline keys, fingerprints and disabled entries.
# The derived entries keep the URIs, suites, components, Signed-By and other
# options and only change the type to deb-src.
system_list="" system_parts=""
eval "$(apt-config shell system_list Dir::Etc::SourceList/f system_parts Dir::Etc::SourceParts/d)"
debian_entry_awk='
  function is_debian(signed_by, uris,   n, i, keys) {
    if (signed_by != "") {
      n = split(signed_by, keys, /[ ,\t\n]+/)
      for (i = 1; i <= n; i++)
        if (keys[i] != "" && keys[i] !~ /^\/.*\/debian-archive-[^\/]*$/) return 0
      return 1
    }
    return tolower(uris) ~ /debian/
  }'
# deb822 .sources files: stanzas of "Field: value" lines, continuation lines
# indented, comments starting with "#", stanzas apart by blank lines.
deb822_to_source() {
  awk "$debian_entry_awk"'
    function flush(   i, types) {
      if (n > 0) {
        types = " " tolower(field["types"]) " "
        if (types ~ /[ \t]deb(-src)?[ \t]/ && tolower(field["enabled"]) != "no" &&
            is_debian(field["signed-by"], field["uris"])) {
          print "Types: deb-src"
          for (i = 1; i <= n; i++) if (name[i] != "types") print line[i]
          print ""
        }
      }
      n = 0
      split("", field)
    }
    FNR == 1 { flush() }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (n > 0) { line[n] = line[n] "\n" $0; field[name[n]] = field[name[n]] "\n" $0 } next }
    {
      colon = index($0, ":")
      n++
      name[n] = tolower(substr($0, 1, colon - 1))
      line[n] = $0
      value = substr($0, colon + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value)
      field[name[n]] = value
    }
    END { flush() }' "$@"
}
# One-line entries: "deb [option=value ...] uri suite [component ...]".
one_line_to_source() {
  awk "$debian_entry_awk"'
    { sub(/#.*/, "") }
    $1 != "deb" && $1 != "deb-src" { next }
    {
      rest = substr($0, index($0, $1) + length($1))
      options = ""
      if (rest ~ /^[ \t]*\[/) {
        options = substr(rest, 1, index(rest, "]"))
        rest = substr(rest, index(rest, "]") + 1)
      }
      signed_by = ""
      if (match(options, /signed-by=[^] \t]+/)) signed_by = substr(options, RSTART + 10, RLENGTH - 10)
      split(rest, words, /[ \t]+/)
      uri = words[1] != "" ? words[1] : words[2]
      entry = "deb-src " options rest
      gsub(/[ \t]+/, " ", entry)
      sub(/ $/, "", entry)
      # A deb line and its deb-src twin give one entry.
      if (is_debian(signed_by, uri) && !seen[entry]++) print entry
    }' "$@"
}
shopt -s nullglob
deb822_files=("$system_parts"*.sources)
one_line_files=("$system_parts"*.list)
shopt -u nullglob
[ -f "$system_list" ] && one_line_files=("$system_list" "${one_line_files[@]}")
[ ${#deb822_files[@]} -eq 0 ] || deb822_to_source "${deb822_files[@]}" >"$work/apt/sources.list.d/debian.sources"
[ ${#one_line_files[@]} -eq 0 ] || one_line_to_source "${one_line_files[@]}" >"$work/apt/sources.list"
touch "$work/apt/sources.list"
grep -qs . "$work/apt/sources.list" "$work/apt/sources.list.d/debian.sources" ||
  fail "apt's sources ($system_list, $system_parts) have no Debian entry to fetch sources from"

apt_options=(
  -o Dir::Etc::SourceList="$work/apt/sources.list"
  -o Dir::Etc::SourceParts="$work/apt/sources.list.d"
  -o Dir::State::Lists="$work/apt/lists"
  -o Dir::Cache="$work/apt/cache"
  -o Acquire::Languages=none
)
# As root apt hands downloads to the _apt user, who cannot write to a private
# folder in root's home: download as root instead of warning about it.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

say "fetching Debian's source indexes"
# A failing third-party index does not stop the fetch of the Debian ones; a
# source package that cannot be had is reported below with this log.
apt-get "${apt_options[@]}" update >"$work/logs/apt-update.log" 2>&1 || true

# Shows which library failed with the end of its log, and stops.
fail_with_log() {
  local what="$1" log="$2"
  say "$what failed; the end of $log:"
  tail -n 25 "$log" >&2
  exit 1
}

# The source lists' versions of a package older than the given one with the
# same upstream version (other Debian revisions), newest first.
older_revisions() {
  local src="$1" want="$2" v i
  local -a older=()
  while read -r v; do
    [ "${v%-*}" = "${want%-*}" ] && dpkg --compare-versions "$v" lt "$want" || continue
    # Insertion into the list sorted newest first.
    for ((i = ${#older[@]}; i > 0; i--)); do
      dpkg --compare-versions "${older[i - 1]}" gt "$v" && break
      older[i]="${older[i - 1]}"
    done
    older[i]="$v"
  done < <(apt-cache "${apt_options[@]}" showsrc --only-source "$src" 2>/dev/null | awk '/^Version: /{print $2}' | sort -u)
  [ ${#older[@]} -eq 0 ] || printf '%s\n' "${older[@]}"
}

# Fetches and unpacks a source package (Debian's patches applied) into
# $work/src/<src>/ and sets fetched[src] and unpacked[src]. Takes the wanted
# version or, when the archive does not serve its files (a mirror lacking the
# security archive's sources does that), the newest older Debian revision of
# the same upstream version that it serves; the prefix is then named after
# what was built, and the wanted key becomes a link to it (remove the link to
# try the wanted version again).
declare -A fetched unpacked
fetch() {
  local src="$1" want="$2" v
  local log="$work/logs/$src.log"
  local -a tries
  mapfile -t tries < <(echo "$want"; older_revisions "$src" "$want")
  for v in "${tries[@]}"; do
    rm -rf "$work/src/$src"
    mkdir -p "$work/src/$src"
    if (cd "$work/src/$src" && apt-get "${apt_options[@]}" source --only-source "$src=$v") >>"$log" 2>&1; then
      [ "$v" = "$want" ] ||
        say "$src $want cannot be fetched ($(grep -m1 '^E: ' "$log" | cut -c4-)); taking $v"
      fetched[$src]="$v"
      unpacked[$src]="$(find "$work/src/$src" -mindepth 1 -maxdepth 1 -type d | head -n1)"
      [ -f "${unpacked[$src]}/CMakeLists.txt" ] || fail_with_log "unpacking $src $v" "$log"
      return 0
    fi
  done
  cat "$work/logs/apt-update.log" >>"$log"
  fail_with_log "fetching $src $want" "$log"
}
for src in "${sources[@]}"; do fetch "$src" "${wanted[$src]}"; done
key="$(key_of fetched)"
prefix="$cache/$key"

# --- the builds -------------------------------------------------------------
# The toolchain file and the options below make the build; flags from the
# environment would change it without changing the key.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS ASM_NASMFLAGS
stage="$work/stage"
common_cmake=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
)
# Each library as Debian configures it, less what a static library for these
# programs does not need.
declare -A cmake_options=(
  [pugixml]="-DPUGIXML_BUILD_TESTS=OFF"
  # Plain zip archives with deflate (Debian's mingw zlib): no encryption
  # backends, no other compressors, no tools, tests, examples or manuals.
  [libzip]="-DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF"
  [libpng1.6]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"
  [libjpeg-turbo]="-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=$simd"
)
# What each build must have installed: a build that put its files elsewhere
# fails here rather than in a later configure.
declare -A installs=(
  [pugixml]="lib/libpugixml.a include/pugixml.hpp lib/cmake/pugixml/pugixml-config.cmake"
  [libzip]="lib/libzip.a include/zip.h lib/pkgconfig/libzip.pc"
  [libpng1.6]="lib/libpng16.a include/png.h lib/pkgconfig/libpng16.pc"
  [libjpeg-turbo]="lib/libjpeg.a include/jpeglib.h lib/pkgconfig/libjpeg.pc"
)

if [ ! -d "$prefix" ]; then
  for src in "${sources[@]}"; do
    log="$work/logs/$src.log"
    say "building $src ${fetched[$src]} ..."
    # shellcheck disable=SC2086 # the options are words
    {
      cmake -S "${unpacked[$src]}" -B "$work/build/$src" "${common_cmake[@]}" ${cmake_options[$src]} &&
        cmake --build "$work/build/$src" -j2 &&
        DESTDIR="$stage" cmake --install "$work/build/$src"
    } >>"$log" 2>&1 || fail_with_log "building $src ${fetched[$src]}" "$log"
    for file in ${installs[$src]}; do
      [ -f "$stage$prefix/$file" ] || fail_with_log "installing $src ${fetched[$src]} ($file missing)" "$log"
    done
    # The licences go along with the static libraries into the programs.
    install -D -m 644 "${unpacked[$src]}/debian/copyright" "$stage$prefix/share/doc/$src/copyright"
  done
  # The libraries' programs and manuals are of no use here.
  rm -rf "${stage:?}$prefix/bin" "${stage:?}$prefix/share/man"
  mv -T "$stage$prefix" "$prefix"
fi
[ "$key" = "$wanted_key" ] || ln -sfn "$key" "$cache/$wanted_key"
rm -rf "$work"
echo "$prefix"
