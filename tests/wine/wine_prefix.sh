#!/usr/bin/env bash
# The Wine prefix that the Windows tests share, and the stand-in server's
# registration in it.
#
#   wine_prefix.sh setup PREFIX LOCALE_DIR DLL   make the prefix once, the locale, register
#   wine_prefix.sh register PREFIX DLL           register the stand-in as "Excel.Application"
#   wine_prefix.sh unregister PREFIX             remove that registration
#   wine_prefix.sh associate PREFIX EXE          the shell opens .xlsx and .xlsm files with EXE
#   wine_prefix.sh dissociate PREFIX             no program opens them
#
# Wine reports code page 936 as the system's only under a Chinese locale, so
# zh_CN.UTF-8 is compiled into LOCALE_DIR (used through LOCPATH) when the
# system does not have it.
set -euo pipefail

readonly CLSID='{6E1F3A52-9C0B-4D7E-8F21-5A3C9B7D2E10}'

wine_env() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
}

# A Linux file's Windows path (drive Z: is the Linux root), its backslashes
# doubled for a .reg file.
windows_path() { echo "Z:$(realpath "$1" | sed 's#/#\\\\#g')"; }

# Imports the .reg text on standard input; on failure says that WHAT failed.
import_reg() {
  local what="$1" reg status=0
  reg="$(mktemp --suffix=.reg)"
  cat >"$reg"
  wine reg import "$reg" </dev/null >/dev/null 2>&1 || status=$?
  rm -f "$reg"
  if [ "$status" -ne 0 ]; then
    echo "wine_prefix: $what failed in $WINEPREFIX" >&2
    exit 1
  fi
}

register() {
  local dll_windows
  # The DLL stays on the Linux file system.
  dll_windows="$(windows_path "$1")"
  import_reg "registering the stand-in server" <<REG
REGEDIT4

[HKEY_CLASSES_ROOT\\Excel.Application\\CLSID]
@="$CLSID"

[HKEY_CLASSES_ROOT\\CLSID\\$CLSID]
@="qy stand-in spreadsheet server"

[HKEY_CLASSES_ROOT\\CLSID\\$CLSID\\InprocServer32]
@="$dll_windows"
"ThreadingModel"="Apartment"

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"
REG
}

unregister() {
  wine reg delete 'HKCR\Excel.Application' /f </dev/null >/dev/null 2>&1 || true
}

readonly WORKBOOK_CLASS='qy.test.workbook'

associate() {
  local exe
  exe="$(windows_path "$1")"
  import_reg "associating workbook files with $1" <<REG
REGEDIT4

[HKEY_CLASSES_ROOT\\.xlsx]
@="$WORKBOOK_CLASS"

[HKEY_CLASSES_ROOT\\.xlsm]
@="$WORKBOOK_CLASS"

[HKEY_CLASSES_ROOT\\$WORKBOOK_CLASS\\shell\\open\\command]
@="\\"$exe\\" \\"%1\\""
REG
}

dissociate() {
  local key
  for key in 'HKCR\.xlsx' 'HKCR\.xlsm' "HKCR\\$WORKBOOK_CLASS"; do
    wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
  done
}

make_locale() {
  local dir="$1"
  [ -f "$dir/zh_CN.UTF-8/LC_CTYPE" ] && return 0
  mkdir -p "$dir"
  # localedef warns about details of the definition and may exit non-zero
  # while writing a usable locale; its files are what counts.
  localedef -i zh_CN -f UTF-8 "$dir/zh_CN.UTF-8" >/dev/null 2>&1 || true
  if [ ! -f "$dir/zh_CN.UTF-8/LC_CTYPE" ]; then
    echo "wine_prefix: cannot compile the zh_CN.UTF-8 locale (is Debian's 'locales' installed?)" >&2
    exit 1
  fi
}

make_prefix() {
  local prefix="$1" stamp version
  stamp="$prefix/.qy-prefix"
  version="$(wine --version)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then return 0; fi
  rm -rf "$prefix"
  mkdir -p "$prefix"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  echo "$version" >"$stamp"
}

command="${1:-}"
case "$command" in
  setup)
    [ $# -eq 4 ] || { echo "usage: $0 setup PREFIX LOCALE_DIR DLL" >&2; exit 2; }
    for tool in wine wineserver localedef; do
      command -v "$tool" >/dev/null || { echo "wine_prefix: $tool is missing: run tools/setup.sh" >&2; exit 1; }
    done
    [ -f "$4" ] || { echo "wine_prefix: the stand-in server $4 is not built" >&2; exit 1; }
    make_locale "$3"
    wine_env "$2"
    make_prefix "$2"
    register "$4"
    wineserver -k 2>/dev/null || true
    wineserver -w
    ;;
  register)
    wine_env "$2"
    register "$3"
    ;;
  unregister)
    wine_env "$2"
    unregister
    ;;
  associate)
    wine_env "$2"
    associate "$3"
    ;;
  dissociate)
    wine_env "$2"
    dissociate
    ;;
  *)
    echo "usage: $0 setup|register|unregister|associate|dissociate ..." >&2
    exit 2
    ;;
esac
