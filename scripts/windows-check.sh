#!/bin/sh
# Compiles every source file of src/ and tools/ for Windows, syntax only, with Debian's MinGW-w64
# compiler: Q_OS_WIN is defined and <windows.h> is parsed, so a POSIX-only call outside
# src/platform or a typo in a Windows branch fails here instead of on the shop's computer.
# Qt's headers are the system's; SQLite, OpenSSL, libzip and libqrencode headers are copied into a folder of
# their own so that no other Linux system header can be picked up.
#   JOBS=<n>   files compiled at once (default: the number of processors)
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
CXX=x86_64-w64-mingw32-g++-posix
QT=/usr/include/x86_64-linux-gnu/qt6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include/openssl"
cp /usr/include/sqlite3.h /usr/include/sqlite3ext.h /usr/include/zip.h /usr/include/qrencode.h \
  "$work/include/"
cp /usr/include/x86_64-linux-gnu/zipconf.h "$work/include/" 2>/dev/null ||
  cp /usr/include/zipconf.h "$work/include/"
cp /usr/include/openssl/*.h "$work/include/openssl/"
cp /usr/include/x86_64-linux-gnu/openssl/*.h "$work/include/openssl/"

# the options go through a response file, so the quotes of the string defines survive
cat > "$work/flags" <<FLAGS
-std=c++20 -fsyntax-only -w -DUNICODE -D_UNICODE
-DQT_NO_CAST_FROM_BYTEARRAY -DQT_NO_URL_CAST_FROM_STRING
-DRAFOUN_SUPPORT_PUBKEY=\\"0000000000000000000000000000000000000000000000000000000000000000\\"
-DRAFOUN_DEVICE_PREFIX=\\"RFN\\" -DRAFOUN_SUPPORT_PHONE=\\"\\"
-Isrc -Itools -Itools/rafoun-gen -Itools/rafoun-sim -I$work/include
-I$QT -I$QT/QtCore -I$QT/QtGui -I$QT/QtWidgets -I$QT/QtNetwork
FLAGS

failed="$work/failed"
: > "$failed"
find src tools -name '*.cpp' | sort | xargs -P "${JOBS:-$(nproc)}" -I{} sh -c \
  "$CXX @$work/flags {} 2> \"$work/\$(echo {} | tr / _).log\" || { echo {} >> \"$failed\"; cat \"$work/\$(echo {} | tr / _).log\" | head -n 20; }"
if [ -s "$failed" ]; then
  echo "does not compile for Windows:"
  cat "$failed"
  exit 1
fi
echo "every file of src/ and tools/ compiles for Windows (syntax only)"
