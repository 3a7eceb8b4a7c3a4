#!/bin/sh
# Builds what a shop downloads for Windows, from a fresh cross-build (scripts/windows-build.sh):
#   build-win/Rafoun-Setup-<version>.exe      the installer (packaging/windows/rafoun.nsi)
#   build-win/Rafoun-<version>-portable.zip   the folder Rafoun/ with portable.txt, whose data
#                                             stays beside the program (a USB stick)
# The version is the one of project(rafoun VERSION …) in CMakeLists.txt.
# scripts/windows-package-test.sh tries both under Wine.
#   RAFOUN_WINDOWS_BUILD=<folder>   build folder (default build-win)
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
build=${RAFOUN_WINDOWS_BUILD:-$root/build-win}
RAFOUN_WINDOWS_BUILD=$build ./scripts/windows-build.sh
build=$(cd "$build" && pwd)
program="$build/Rafoun"

version=$(sed -n 's/^project(rafoun VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt | head -n 1)
[ -n "$version" ] || { echo "no version in the project() line of CMakeLists.txt" >&2; exit 1; }

# Both are written under a temporary name and renamed when complete, so a failed run never
# leaves a half-written file that looks like a release.
setup="$build/Rafoun-Setup-$version.exe"
rm -f "$setup.tmp"
makensis -V2 -WX -DVERSION="$version" -DPROGRAM_DIR="$program" -DOUTFILE="$setup.tmp" \
  packaging/windows/rafoun.nsi
mv "$setup.tmp" "$setup"

zip="$build/Rafoun-$version-portable.zip"
stage="$build/portable.tmp"
rm -rf "$stage" "$zip.tmp"
mkdir -p "$stage"
cp -R "$program" "$stage/Rafoun"
# The program only asks whether portable.txt exists; the text is for the person who opens it.
# UTF-8 with a byte order mark and CRLF, so that any Notepad shows the Arabic.
{
  printf '\357\273\277'
  printf '%s\r\n' \
    'رفون - النسخة المحمولة' \
    '' \
    'ما دام هذا الملف بجانب rafoun.exe، تبقى بيانات المحل (store.db ومجلد backup)' \
    'في هذا المجلد نفسه، لا على الجهاز: يمكن تشغيل البرنامج من فلاشة (USB) ونقله' \
    'مع بياناته. انسخ المجلد كله عند أخذ نسخة احتياطية، ولا تحذف هذا الملف.' \
    '' \
    'Rafoun - portable copy' \
    '' \
    'While this file stands beside rafoun.exe, the shop'"'"'s data (store.db and the backup' \
    'folder) stays in this folder, not on the computer: the program can run from a USB' \
    'stick and move with its data. Copy the whole folder to back it up, and do not delete' \
    'this file.'
} > "$stage/Rafoun/portable.txt"
(cd "$stage" && zip -q -r -X -9 "$zip.tmp" Rafoun)
rm -rf "$stage"
mv "$zip.tmp" "$zip"

echo "made the installer $setup ($(du -h "$setup" | cut -f1))"
echo "made the portable zip $zip ($(du -h "$zip" | cut -f1))"
