#!/bin/sh
# Installs what is missing, builds, and runs every test (widgets offscreen, no display needed);
# then builds the whole tree again under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs every test there too. Any sanitizer report fails the run. Last, every
# fuzz target runs for a short smoke time (longer runs: ./scripts/fuzz.sh <seconds>).
set -e
cd "$(dirname "$0")/.."
./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900)

[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAFOUN_SANITIZE=ON -DRAFOUN_BENCH=OFF
cmake --build build-asan
supp="$(pwd)/scripts/lsan.supp"
cd build-asan
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$supp:print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 1800
cd ..

# ten seconds per target, two at a time, keeps the whole run well inside CI's time
FUZZ_JOBS=2 ./scripts/fuzz.sh 10
