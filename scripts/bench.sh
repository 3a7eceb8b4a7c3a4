#!/bin/sh
# Builds the benchmarks and the shop generator, generates the small and the large shop once into
# build/bench-shops (reused when present), runs every benchmark on them and prints one table.
#   BUILD=<folder>   build folder (default build)
#   SHOPS=<folder>   where the generated shops are kept (default build/bench-shops)
#   BENCH_ARGS=...   extra Google Benchmark options, e.g. --benchmark_filter=BM_find
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
SHOPS=${SHOPS:-build/bench-shops}
./scripts/deps.sh
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

cmake --build "$BUILD" --target rafoun-gen
for size in small large; do
  if [ ! -f "$SHOPS/$size/store.db" ]; then
    echo "== generating the $size shop (once; kept in $SHOPS/$size)" >&2
    rm -rf "$SHOPS/$size.part"
    mkdir -p "$SHOPS"
    # GNU time reports the peak memory when it is installed
    timer=""
    [ -x /usr/bin/time ] && timer="/usr/bin/time -v"
    $timer "$BUILD/tools/rafoun-gen/rafoun-gen" --$size --out "$SHOPS/$size.part" \
      2> "$SHOPS/$size.gen.log" || { tail -n 30 "$SHOPS/$size.gen.log" >&2; exit 1; }
    mv "$SHOPS/$size.part" "$SHOPS/$size"
    grep -E "done in|Elapsed|Maximum resident" "$SHOPS/$size.gen.log" >&2
  fi
done

results="$BUILD/bench-results.csv"
: > "$results"
failed=""
for src in bench/bench_*.cpp; do
  name=$(basename "$src" .cpp)
  if ! cmake --build "$BUILD" --target "$name" > "$BUILD/$name.build.log" 2>&1; then
    failed="$failed $name(build)"
    continue
  fi
  # programs that measure a shop run on both generated shops; the others once
  if grep -q "bench_shop.h" "$src"; then shops="small large"; else shops="-"; fi
  for shop in $shops; do
    echo "== $name ${shop#-}" >&2
    out="$BUILD/$name.$shop"
    if [ "$shop" = "-" ]; then
      env -u RAFOUN_BENCH_SHOP "$BUILD/bench/$name" --benchmark_format=csv $BENCH_ARGS \
        > "$out.csv" 2> "$out.log" && ok=1 || ok=0
    else
      RAFOUN_BENCH_SHOP="$SHOPS/$shop/store.db" "$BUILD/bench/$name" --benchmark_format=csv \
        $BENCH_ARGS > "$out.csv" 2> "$out.log" && ok=1 || ok=0
    fi
    grep -v '^name,' "$out.csv" | sed "s/^/$name,/" >> "$results" || true
    [ $ok = 1 ] || failed="$failed $name($shop: see $out.log)"
  done
done

echo
echo "| program | benchmark | shop | time | CPU |"
echo "|---|---|---|---|---|"
# program,"name",iterations,real_time,cpu_time,time_unit,bytes/s,items/s,"label",error,message
awk -F, '
function show(v, u,    s) {
  s = v * (u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : 1);
  if (s < 1e-6) return sprintf("%.3g ns", s * 1e9);
  if (s < 1e-3) return sprintf("%.3g µs", s * 1e6);
  if (s < 1) return sprintf("%.3g ms", s * 1e3);
  return sprintf("%.3g s", s);
}
{
  gsub(/"/, "");
  sub(/\/min_time:[0-9.]+$/, "", $2);
  sub(/\/iterations:[0-9]+$/, "", $2);
  sub(/\/0$/, "", $2);
  label = $9 == "" ? "-" : $9;
  if ($10 == "true") { printf "| %s | `%s` | %s | failed: %s | |\n", $1, $2, label, $11; next }
  printf "| %s | `%s` | %s | %s | %s |\n", $1, $2, label, show($4, $6), show($5, $6)
}' "$results"
[ -z "$failed" ] || { echo; echo "failed to build or run (logs in $BUILD):$failed"; exit 1; }
