#!/bin/sh
# Tries the installer and the portable zip of scripts/windows-package.sh under Wine, the way a
# shop uses them, in a throwaway Wine prefix (build-win/wine-install, made anew each run):
#   - a silent install puts every file, both shortcuts and the Uninstall key in place;
#   - the installed program starts with nothing but its own folder: it creates store.db in
#     %LOCALAPPDATA%\Rafoun and keeps running;
#   - the installer refuses to touch a running program, and installing over an install works;
#   - a silent uninstall removes the program, its shortcuts and its key, and leaves the shop's
#     data whole, in LocalAppData and beside the program alike;
#   - the portable folder keeps its store.db beside the program and nothing in LocalAppData.
# Prints PASS or FAIL per check and ends with "installer: N passed, N failed".
#   RAFOUN_WINDOWS_BUILD=<folder>   build folder (default build-win)
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
build=${RAFOUN_WINDOWS_BUILD:-$root/build-win}
build=$(cd "$build" && pwd)
version=$(sed -n 's/^project(rafoun VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt | head -n 1)
setup="$build/Rafoun-Setup-$version.exe"
zip="$build/Rafoun-$version-portable.zip"
for f in "$setup" "$zip"; do
  [ -f "$f" ] || { echo "no $f: run ./scripts/windows-package.sh first" >&2; exit 1; }
done
started=$(date +%s)

# Nothing may lead the program to a DLL or plugin outside its folder. Wine hands QT_* variables
# to Windows programs only when spelled WINEQT_*, so both spellings go.
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM QT_QPA_PLATFORM_PLUGIN_PATH
unset WINEQT_PLUGIN_PATH WINEQT_QPA_PLATFORM WINEQT_QPA_PLATFORM_PLUGIN_PATH
# no window on the developer's screen: Wine's null display driver is set in the prefix below
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$build/wine-install"
export WINEARCH=win64
export WINEDEBUG=-all
# no Mono or Gecko installer question; no menu entries or desktop files written into the
# developer's home for the shortcuts the installer makes
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work="$WINEPREFIX/test"
log="$work/wine.log"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
check() { # check <description> <command…>
  what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
. ./scripts/wine-prefix.sh

# --- the prefix
rm -rf "$WINEPREFIX"
mkdir -p "$work"
new_prefix 180
# Wine's null display driver: Qt's own Windows platform plugin, the one shops use, runs without
# any X server. A crash ends the program instead of waiting in a debugger.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n'
  printf '"Auto"="1"\r\n"Debugger"=""\r\n'
} > "$work/setup.reg"
w 60 wine regedit /S "$(windows_path "$work/setup.reg")" || true
wait_wine
local_app_data=$(unix_path "$(timeout -k 5 30 wine cmd /c echo %LOCALAPPDATA% 2>>"$log")")
case "$local_app_data" in
  "$WINEPREFIX"/drive_c/users/*/AppData/Local) ;;
  *) echo "unexpected LOCALAPPDATA: $local_app_data" >&2; exit 1 ;;
esac
data="$local_app_data/Rafoun"
echo "prefix ready in $(($(date +%s) - started))s; LocalAppData: ${local_app_data#"$WINEPREFIX"/}"

# the reference: what the zip holds is the program folder both were made from
mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
reference="$work/zip/Rafoun"

inst="$WINEPREFIX/drive_c/Program Files/Rafoun"
inst_win='C:\Program Files\Rafoun'
menu_lnk="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Rafoun.lnk"
desktop_lnk="$WINEPREFIX/drive_c/users/Public/Desktop/Rafoun.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rafoun'

# wine returns when the installer has ended; the wineserver stays up for the next call
install() { w 120 wine "$(windows_path "$setup")" /S; }
# An NSIS uninstaller copies itself to %TEMP%, starts the copy and returns at once; the copy
# is the last process of the prefix, so waiting for the wineserver waits for the uninstall.
uninstall() {
  w 60 wine "$inst_win\\uninstall.exe" /S || true
  wait_wine
}
# the files of a folder, and its empty folders
files() { (cd "$1" && find . -type f -o -type d -empty | LC_ALL=C sort); }
# same_files <folder> <reference> <list of the folder's files>: the folder holds exactly those
# files, and each one the reference has is byte for byte the reference's
same_files() {
  files "$1" >"$work/have"
  if ! cmp -s "$3" "$work/have"; then
    diff "$3" "$work/have" | sed -n -e 's/^</  missing:/p' -e 's/^>/  extra:/p'
    return 1
  fi
  while read -r f; do
    [ ! -f "$2/$f" ] || cmp -s "$2/$f" "$1/$f" || { echo "  differs: $f"; return 1; }
  done <"$3"
}
# the install folder: the program folder without portable.txt, and the uninstaller
installed_files() {
  { files "$reference" | grep -vx './portable.txt'; echo ./uninstall.exe; } | LC_ALL=C sort \
    >"$work/want"
  same_files "$inst" "$reference" "$work/want"
}
reg_values() { # the Uninstall key holds every value Add/Remove Programs reads
  timeout -k 5 30 wine reg query "$key" >"$work/key.txt" 2>>"$log" || return 1
  tr -d '\r' <"$work/key.txt" >"$work/key"
  for value in DisplayName DisplayIcon Publisher UninstallString QuietUninstallString \
    NoModify NoRepair EstimatedSize; do
    grep -q "^ *$value  *REG_" "$work/key" || { echo "  no $value"; return 1; }
  done
  if ! grep -q "^ *DisplayVersion  *REG_SZ  *$version\$" "$work/key" ||
    ! grep -q '^ *InstallLocation  *REG_SZ  *C:\\Program Files\\Rafoun$' "$work/key" ||
    ! grep -q '^ *QuietUninstallString  *REG_SZ  *"C:\\Program Files\\Rafoun\\uninstall.exe" /S$' \
      "$work/key"; then
    sed 's/^/  /' "$work/key"
    return 1
  fi
}
no_key() { ! timeout -k 5 30 wine reg query "$key" >/dev/null 2>>"$log"; }
# a shortcut to the installed rafoun.exe with the program's icon: the .lnk keeps the target
# in ANSI and the icon in UTF-16
shortcut() {
  [ -f "$1" ] && strings -a "$1" | grep -qx 'C:\\Program Files\\Rafoun\\rafoun.exe' &&
    strings -a -el "$1" | grep -q 'C:\\Program Files\\Rafoun\\resources\\icon.ico$'
}
gone() { [ ! -e "$1" ]; }

# start <exe as Windows path> <store.db to wait for>: the program runs in the background
# (pid in $program_pid); true when store.db appears within 60 s and the program still runs a
# moment later
start() {
  timeout -k 5 300 wine "$1" >>"$log" 2>&1 &
  program_pid=$!
  i=0
  while [ ! -f "$2" ] && [ "$i" -lt 60 ] && kill -0 "$program_pid" 2>/dev/null; do
    sleep 1
    i=$((i + 1))
  done
  [ -f "$2" ] || { echo "  no $2 after ${i}s"; return 1; }
  sleep 2
  kill -0 "$program_pid" 2>/dev/null || { echo "  the program ended"; return 1; }
}
stop() {
  w 30 wineserver -k || true
  wait "$program_pid" 2>/dev/null || true
}

# --- install
t=$(date +%s)
check "silent install exits 0" install
echo "  (install took $(($(date +%s) - t))s)"
check "rafoun.exe installed in C:\\Program Files\\Rafoun" test -f "$inst/rafoun.exe"
check "every DLL, plugin and the icon installed, same bytes, nothing else" installed_files
check "Start-menu shortcut (rafoun.exe, icon.ico)" shortcut "$menu_lnk"
check "desktop shortcut (rafoun.exe, icon.ico)" shortcut "$desktop_lnk"
check "Uninstall key with its values" reg_values

# --- the installed program, with nothing but its own folder
t=$(date +%s)
check "installed program started: store.db in LocalAppData, still running" \
  start "$inst_win\\rafoun.exe" "$data/store.db"
echo "  (start took $(($(date +%s) - t))s)"
check "installed program keeps no data beside itself" gone "$inst/store.db"
# while it runs the installer must stop before changing anything (exit 2, Abort)
cp "$inst/rafoun.exe" "$work/rafoun.exe.before"
status=0
install || status=$?
check "installer refuses while rafoun.exe runs (exit $status)" test "$status" -ne 0
check "the running install untouched" cmp -s "$inst/rafoun.exe" "$work/rafoun.exe.before"
stop

# --- an upgrade: installing over an install
check "silent install over an install exits 0" install
check "after it: every file in place, same bytes, nothing else" installed_files
check "after it: Start-menu shortcut" shortcut "$menu_lnk"
check "after it: desktop shortcut" shortcut "$desktop_lnk"
check "after it: the Uninstall key" reg_values

# --- uninstall, with the shop's data in LocalAppData
mkdir -p "$data"
echo "kept" > "$data/marker.txt"
snapshot() { (cd "$data" && find . -type f -exec cksum {} + | LC_ALL=C sort -k 3) >"$1" || true; }
data_whole() {
  snapshot "$work/data.after"
  grep -q ' ./store.db$' "$work/data.before" && grep -q ' ./marker.txt$' "$work/data.before" &&
    cmp -s "$work/data.before" "$work/data.after"
}
snapshot "$work/data.before"
t=$(date +%s)
uninstall
echo "  (uninstall took $(($(date +%s) - t))s)"
check "program folder removed" gone "$inst"
check "Start-menu shortcut removed" gone "$menu_lnk"
check "desktop shortcut removed" gone "$desktop_lnk"
check "Uninstall key removed" no_key
check "LocalAppData\\Rafoun whole (store.db, marker, every file unchanged)" data_whole

# --- uninstall with data beside the program (an older version's store.db and backups): the
# program's files go, the data and so the folder stay
install || true
mkdir -p "$work/old/backup"
echo "old shop" >"$work/old/store.db"
echo "old backup" >"$work/old/backup/store-1.db"
cp -R "$work/old/." "$inst/"
uninstall
only_data_left() {
  printf '%s\n' ./backup/store-1.db ./store.db >"$work/want"
  same_files "$inst" "$work/old" "$work/want"
}
check "uninstall beside a store.db: program files gone, store.db and backup kept" only_data_left

# --- the portable zip
{ files "$build/Rafoun"; echo ./portable.txt; } | LC_ALL=C sort >"$work/want"
check "zip holds Rafoun/ = build folder's Rafoun/ and portable.txt (else: repackage)" \
  same_files "$reference" "$build/Rafoun" "$work/want"
rm -rf "$data"
usb="$WINEPREFIX/drive_c/usb"
mkdir -p "$usb"
unzip -q "$zip" -d "$usb"
t=$(date +%s)
check "portable program started: store.db beside it, still running" \
  start 'C:\usb\Rafoun\rafoun.exe' "$usb/Rafoun/store.db"
echo "  (start took $(($(date +%s) - t))s)"
stop
check "portable program wrote nothing to LocalAppData" gone "$data"

echo "log: $log"
echo "took $(($(date +%s) - started))s"
echo "installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
