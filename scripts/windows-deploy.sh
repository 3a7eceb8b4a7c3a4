#!/bin/sh
# Gathers the Windows program folder: rafoun.exe, its icon, and every DLL and Qt plugin it loads,
# so the folder runs on a Windows computer with nothing else installed.
#   windows-deploy.sh <build folder> <sysroot> <program folder>
set -e
build=$1
sysroot=$2
out=$3
mingw=/usr/x86_64-w64-mingw32/lib
gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | tail -n 1)

rm -rf "$out.tmp"
mkdir -p "$out.tmp/resources" "$out.tmp/platforms" "$out.tmp/styles" "$out.tmp/imageformats" \
  "$out.tmp/tls"
cp "$build/rafoun.exe" "$out.tmp/"
cp "$build/resources/icon.ico" "$out.tmp/resources/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network libcrypto-3-x64 libssl-3-x64 libsqlite3-0 libzip; do
  cp "$sysroot/bin/$dll.dll" "$out.tmp/"
done
cp "$sysroot/lib/libqrencode.dll" "$out.tmp/"
cp "$mingw/zlib1.dll" "$mingw/libwinpthread-1.dll" "$out.tmp/"
cp "$gcc_dir/libgcc_s_seh-1.dll" "$gcc_dir/libstdc++-6.dll" "$out.tmp/"
# Debian ships the compiler's runtime with its debugging symbols: 23 MB of libstdc++ alone
x86_64-w64-mingw32-strip --strip-debug "$out.tmp/libstdc++-6.dll" "$out.tmp/libgcc_s_seh-1.dll" \
  "$out.tmp/libwinpthread-1.dll"
cp "$sysroot/plugins/platforms/qwindows.dll" "$out.tmp/platforms/"
cp "$sysroot/plugins/styles/qwindowsvistastyle.dll" "$out.tmp/styles/"
# the icon is an .ico; pictures a shop adds may be JPEG or GIF
cp "$sysroot/plugins/imageformats/qico.dll" "$sysroot/plugins/imageformats/qjpeg.dll" \
  "$sysroot/plugins/imageformats/qgif.dll" "$out.tmp/imageformats/"
# the HTTPS name lookup goes through Windows' own TLS
cp "$sysroot/plugins/tls/qschannelbackend.dll" "$sysroot/plugins/tls/qcertonlybackend.dll" \
  "$out.tmp/tls/"
# Qt's own words (a file dialog's columns and buttons) in Arabic; the catalogue is the same file
# on every platform
mkdir -p "$out.tmp/translations"
cp /usr/share/qt6/translations/qtbase_ar.qm "$out.tmp/translations/"
rm -rf "$out"
mv "$out.tmp" "$out"
echo "program folder: $out ($(du -sh "$out" | cut -f1))"
