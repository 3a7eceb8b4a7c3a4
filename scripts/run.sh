#!/bin/sh
# Installs what is missing, builds, and starts Rafoun.
set -e
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/rafoun
