#!/bin/sh
# Runs the Windows test programs of a cross-build under Wine, offscreen, one program at a time.
#   wine-tests.sh <build folder> <sysroot> [test_name …]
# Wine may end a crashed program with status 0, so a program passes only when its own summary
# says every test it ran passed; a missing summary is a crash. Ends with
# "wine: N passed, N failed, N skipped" over every test of every program.
#   WINE_TEST_TIMEOUT=<seconds>   per program (default 1200)
set -e
build=$1
sysroot=$2
shift 2
. "$(dirname "$0")/wine-env.sh"
wine_env "$build" "$sysroot"

logs="$build/wine-logs"
rm -rf "$logs"
mkdir -p "$logs"
if [ $# -gt 0 ]; then
  programs=""
  for name in "$@"; do
    programs="$programs $(find "$build/tests" -name "$name.exe" | head -n 1)"
  done
else
  programs=$(find "$build/tests" -name 'test_*.exe' | sort)
fi

passed=0
failed=0
skipped=0
broken=""
for exe in $programs; do
  name=$(basename "$exe" .exe)
  log="$logs/$name.log"
  start=$(date +%s)
  status=0
  (cd "$(dirname "$exe")" && timeout -k 10 "${WINE_TEST_TIMEOUT:-1200}" wine "$exe" --gtest_color=no) \
    >"$log.raw" 2>&1 </dev/null || status=$?
  took=$(($(date +%s) - start))
  # Windows programs end their lines with CR LF
  tr -d '\r' <"$log.raw" >"$log"
  rm -f "$log.raw"
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -n 1)
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n 1)
  skip=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -n 1)
  ok=${ok:-0}
  skip=${skip:-0}
  bad=${bad:-0}
  passed=$((passed + ok))
  skipped=$((skipped + skip))
  failed=$((failed + bad))
  if [ -z "$ran" ]; then
    # no summary: it crashed or hung; count the tests that never reported as failed
    started=$(grep -c '^\[ RUN      \]' "$log" || true)
    finished=$(grep -c -E '^\[       OK \]|^\[  FAILED  \] .*\(|^\[  SKIPPED \] .*\(' "$log" || true)
    failed=$((failed + 1))
    broken="$broken $name"
    echo "$name: no summary after ${took}s (exit $status, $started started, $finished finished); last lines:"
    tail -n 25 "$log"
  elif [ "$bad" -gt 0 ] || [ "$status" -ne 0 ]; then
    [ "$bad" -gt 0 ] || failed=$((failed + 1))
    broken="$broken $name"
    echo "$name: $ok passed, $bad failed, $skip skipped in ${took}s (exit $status)"
    grep -E '^\[  FAILED  \] .*\(' "$log" || true
    grep -B 2 -A 12 'Failure$' "$log" | head -n 80 || true
  else
    echo "$name: $ok passed, $skip skipped in ${took}s"
  fi
  grep -E '^\[  SKIPPED \] .*\(' "$log" | sed 's/^/  /' || true
done
[ -z "$broken" ] || echo "failing under Wine:$broken (logs in $logs)"
echo "wine: $passed passed, $failed failed, $skipped skipped"
[ -z "$broken" ]
