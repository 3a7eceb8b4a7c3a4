#!/bin/sh
# Installs what is missing, then configures and builds into build/.
set -e
cd "$(dirname "$0")/.."
. ./scripts/ccache-env.sh
./scripts/deps.sh
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
