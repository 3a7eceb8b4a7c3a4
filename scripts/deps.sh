#!/bin/sh
# Installs every Debian 12 package that building, running and testing Rafoun need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -e
PKGS="build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev qt6-translations-l10n
libsqlite3-dev sqlite3 libssl-dev libzip-dev libqrencode-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
fonts-noto-core fonts-noto-ui-core xvfb xauth xdotool imagemagick
chromium poppler-utils zbar-tools python3 python3-openpyxl time
clang clang-tidy libclang-rt-14-dev ccache
g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 nsis zip unzip"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
