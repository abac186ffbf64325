#!/usr/bin/env bash
# Installs from Debian's packages what one command of the project needs:
#
#   bash tools/setup.sh build     building the three programs (run_example.sh)
#   bash tools/setup.sh bench     building and running the benchmark
#   bash tools/setup.sh windows   the cross toolchain, Wine and what windows_deps.sh
#                                 needs (build_windows.sh)
#   bash tools/setup.sh test      everything every test stage uses (run_tests.sh)
#
# Several profiles may be named. Idempotent and silent when everything is
# there, also as a user without root. Before a download it says in one line how
# many packages and how much; without root or sudo it names what to install
# and stops.
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  libpugixml-dev libzip-dev zlib1g-dev libstb-dev libpng-dev libjpeg-dev nlohmann-json3-dev
)
bench_packages=(
  "${build_packages[@]}"
  # The benchmark's comparison point.
  libxlsxwriter-dev
)
windows_packages=(
  cmake make
  g++-mingw-w64-x86-64-posix
  wine wine64
  # windows_deps.sh: Debian's sources unpacked and patched by dpkg-source,
  # Debian's zlib for mingw-w64, and the assembler of libjpeg-turbo's SIMD
  # code (the Linux build's libjpeg has it too).
  dpkg-dev libz-mingw-w64-dev nasm
  # The engine's header-only image reader and writer, shared with the Linux build.
  libstb-dev
)
test_packages=(
  "${build_packages[@]}" "${bench_packages[@]}" "${windows_packages[@]}"
  libgtest-dev googletest
  # Fuzz targets (libFuzzer) and the sanitizer stage's runtimes.
  clang libclang-rt-14-dev
  # The package stage: dpkg-shlibdeps declares the .deb's library dependencies.
  dpkg-dev
  # The fixture generator and the tests' independent reader (Debian's python3,
  # /usr/bin/python3, is the one these modules are for).
  python3 python3-openpyxl python3-xlsxwriter python3-pil
  # The Wine stage: a Chinese locale, a virtual display and a window driver.
  locales xvfb xauth xdotool
  # The office stage: LibreOffice, PDF pages to PNG, Chinese glyphs and
  # stand-ins with the metrics of Arial and Calibri, the templates' fonts.
  libreoffice-calc-nogui poppler-utils fonts-wqy-zenhei fonts-liberation2 fonts-crosextra-carlito
  # The benchmark's comparison point.
  libxlsxwriter-dev
)

usage() {
  echo "usage: $(basename "$0") build|bench|windows|test ..." >&2
  exit 2
}
[ $# -ge 1 ] || usage

packages=()
for profile in "$@"; do
  case "$profile" in
    build) packages+=("${build_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) usage ;;
  esac
done

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system; install the equivalents of: $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ')" >&2
  exit 1
fi

missing=()
while read -r p; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done < <(printf '%s\n' "${packages[@]}" | sort -u)
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

$SUDO apt-get update -qq >/dev/null

# What apt would install with them (dependencies included) and its size, from
# a dry run and the package lists: one line before a long wait.
mapfile -t incoming < <(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null | awk '/^Inst /{print $2}')
if [ ${#incoming[@]} -gt 0 ]; then
  read -r download unpacked < <(apt-cache show --no-all-versions "${incoming[@]}" 2>/dev/null |
    awk '/^Size: /{d+=$2} /^Installed-Size: /{u+=$2} END{printf "%.1f %.1f\n", d/1048576, u/1024}')
  echo "setup: installing ${#incoming[@]} packages (about ${download} MB to download, ${unpacked} MB on disk) for: ${missing[*]}" >&2
fi
DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
