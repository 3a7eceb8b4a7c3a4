#!/bin/sh
# Installs what is missing, builds, and runs every test (widgets offscreen, no display needed).
set -e
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900
