#!/bin/sh
# Installs what is missing, builds, and runs every test (widgets offscreen, no display needed);
# then builds the whole tree again under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs every test there too (any sanitizer report fails the run); runs every fuzz
# target for a short smoke time (longer runs: ./scripts/fuzz.sh <seconds>); and last builds the
# Windows program with MinGW-w64 into build-win/, runs its test programs under Wine, tries the
# installer and the portable zip under Wine, and drives the real program through a first start
# and a scanned sale on a virtual display. Each part ends with "== <part> took N s".
set -e
cd "$(dirname "$0")/.."
. ./scripts/ccache-env.sh
./scripts/deps.sh
# every build of the test command treats a warning as an error
export RAFOUN_WERROR=ON

started=$(date +%s)
took() {
  now=$(date +%s)
  echo "== $1 took $((now - started)) s"
  started=$now
}

./scripts/build.sh
took "Linux build"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900)
took "Linux tests"

if [ -f build-asan/CMakeCache.txt ]; then
  cmake -S . -B build-asan -DRAFOUN_WERROR=ON >/dev/null
else
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAFOUN_SANITIZE=ON \
    -DRAFOUN_BENCH=OFF -DRAFOUN_WERROR=ON
fi
cmake --build build-asan
took "sanitizer build"
supp="$(pwd)/scripts/lsan.supp"
(cd build-asan &&
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 1800)
took "sanitizer tests"

# ten seconds per target, two at a time, keeps the whole run well inside CI's time
FUZZ_JOBS=2 ./scripts/fuzz.sh 10
took "fuzz smoke"

./scripts/windows-build.sh
took "Windows build"
./scripts/windows-build.sh --tests
took "Windows tests under Wine"
./scripts/windows-package.sh
./scripts/windows-package-test.sh
took "Windows installer and portable zip"
# the real program on a virtual display: first start, login, a scanned sale saved with F12
./scripts/wine-try.sh
took "Windows program under Wine"
