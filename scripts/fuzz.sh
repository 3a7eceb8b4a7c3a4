#!/bin/sh
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given seconds
# (default 20) on a copy of its seed corpus. Exits non-zero when any target finds a fault.
#   FUZZ_JOBS=<n>   targets run side by side (default 1)
set -e
cd "$(dirname "$0")/.."
. ./scripts/ccache-env.sh
./scripts/deps.sh
seconds="${1:-20}"
jobs="${FUZZ_JOBS:-1}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRAFOUN_FUZZ=ON -DRAFOUN_TESTS=OFF \
    -DRAFOUN_BENCH=OFF -DRAFOUN_WERROR="${RAFOUN_WERROR:-OFF}" >/dev/null
targets=$(cd fuzz && ls *.cpp | sed 's/\.cpp$//')
for t in $targets; do
    cmake --build build-fuzz --target "fuzz_$t"
done

# One target: its log and any input that broke a property stay in build-fuzz/fuzz-run/<target>.
run_one() {
    t="$1"
    work="build-fuzz/fuzz-run/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    [ -d "fuzz/corpus/$t" ] && cp -R "fuzz/corpus/$t/." "$work/corpus/"
    if (cd "$work" && "../../fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
        corpus 2>log.txt); then
        echo "== fuzz_$t (${seconds} s): $(grep -E '^stat::number_of_executed_units' \
            "$work/log.txt" | awk '{print $2}') executions, no fault"
    else
        echo "== fuzz_$t (${seconds} s): FAULT"
        tail -n 40 "$work/log.txt"
        touch "$work/failed"
    fi
}

running=0
for t in $targets; do
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
failed=""
for t in $targets; do
    [ -f "build-fuzz/fuzz-run/$t/failed" ] && failed="$failed $t"
done
if [ -n "$failed" ]; then
    echo "faults found by:$failed (inputs and logs in build-fuzz/fuzz-run/)"
    exit 1
fi
echo "no faults found"
