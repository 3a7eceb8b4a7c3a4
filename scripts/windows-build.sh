#!/bin/sh
# Cross-builds Rafoun for 64-bit Windows on Debian with MinGW-w64 (posix threads): the program,
# its tools and every test program into build-win/, then the program folder build-win/Rafoun/
# with every DLL and Qt plugin it needs beside rafoun.exe (what windeployqt gathers on Windows).
#
#   ./scripts/windows-build.sh                 build and gather the program folder
#   ./scripts/windows-build.sh --tests [NAME…] then run the test programs (all, or the named
#                                              ones: test_data test_ledger …) under Wine
#
# The Windows libraries (Qt 6.4.2, OpenSSL 3, SQLite, libzip, libqrencode, GoogleTest) come from
# a sysroot: the folder named by RAFOUN_WINDOWS_SYSROOT; else the prebuilt copy in
# ../shared/windows-sysroot/ (or $RAFOUN_SHARED/windows-sysroot/), unpacked once into the build
# folder; else scripts/windows-sysroot.sh builds it from Debian's sources (about an hour).
#   RAFOUN_WINDOWS_BUILD=<folder>   build folder (default build-win)
#   JOBS=<n>                        compile jobs (default: the number of processors)
set -e
cd "$(dirname "$0")/.."
. ./scripts/ccache-env.sh
root=$(pwd)
./scripts/deps.sh
build=${RAFOUN_WINDOWS_BUILD:-$root/build-win}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# --- the sysroot
sysroot=${RAFOUN_WINDOWS_SYSROOT:-}
if [ -z "$sysroot" ]; then
  shared=${RAFOUN_SHARED:-$root/../shared}
  tarball="$shared/windows-sysroot/windows-sysroot.tar.xz"
  sysroot="$build/windows-sysroot"
  if [ ! -f "$sysroot/.complete" ]; then
    rm -rf "$sysroot"
    if [ -f "$tarball" ]; then
      echo "unpacking the prebuilt Windows sysroot from $tarball"
      tar -xJf "$tarball" -C "$build"
    else
      ./scripts/windows-sysroot.sh "$sysroot"
    fi
    touch "$sysroot/.complete"
  fi
fi
[ -f "$sysroot/lib/cmake/Qt6/qt.toolchain.cmake" ] ||
  { echo "no Windows Qt in the sysroot $sysroot" >&2; exit 1; }

# --- build
if [ ! -f "$build/CMakeCache.txt" ]; then
  # -O2, as Debian builds its own packages: -O3 only lengthens the build
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAFOUN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$sysroot/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DRAFOUN_WINDOWS_SYSROOT="$sysroot" -DQT_HOST_PATH=/usr
fi
cmake -S . -B "$build" -DRAFOUN_WERROR="${RAFOUN_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"

# --- the program folder
./scripts/windows-deploy.sh "$build" "$sysroot" "$build/Rafoun"

if [ "$1" = "--tests" ]; then
  shift
  ./scripts/wine-tests.sh "$build" "$sysroot" "$@"
fi
