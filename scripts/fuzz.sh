#!/bin/sh
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given seconds
# (default 20) on a copy of its seed corpus. Exits non-zero when any target finds a fault.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh
seconds="${1:-20}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRAFOUN_FUZZ=ON -DRAFOUN_TESTS=OFF \
    -DRAFOUN_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls *.cpp | sed 's/\.cpp$//')
for t in $targets; do
    cmake --build build-fuzz -j1 --target "fuzz_$t"
done
failed=""
for t in $targets; do
    work="build-fuzz/fuzz-run/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    [ -d "fuzz/corpus/$t" ] && cp -R "fuzz/corpus/$t/." "$work/corpus/"
    echo "== fuzz_$t (${seconds} s)"
    if ! (cd "$work" && "../../fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
        corpus 2>log.txt); then
        failed="$failed $t"
        tail -n 40 "$work/log.txt"
    else
        grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec)" "$work/log.txt" || true
    fi
done
if [ -n "$failed" ]; then
    echo "faults found by:$failed (inputs and logs in build-fuzz/fuzz-run/)"
    exit 1
fi
echo "no faults found"
