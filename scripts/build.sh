#!/bin/sh
# Installs what is missing, then configures and builds into build/. RAFOUN_WERROR=ON (the test
# command sets it) makes every warning an error.
set -e
cd "$(dirname "$0")/.."
. ./scripts/ccache-env.sh
./scripts/deps.sh
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DRAFOUN_WERROR="${RAFOUN_WERROR:-OFF}" >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAFOUN_WERROR="${RAFOUN_WERROR:-OFF}"
fi
cmake --build build
