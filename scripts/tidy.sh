#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over every source file of src/ and tools/.
# Exits non-zero on any finding. Uses its own build folder (build-tidy) for the compile commands.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build-tidy -G Ninja -DRAFOUN_TESTS=OFF -DRAFOUN_BENCH=OFF >/dev/null
# the generated headers (moc) that the sources include must exist
cmake --build build-tidy --target rafoun_core_autogen rafoun_gui_autogen >/dev/null 2>&1 || true
run-clang-tidy -p build-tidy -quiet -j"$(nproc)" "$(pwd)/(src|tools)/.*\.cpp$"
