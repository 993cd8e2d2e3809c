#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer.
# Usage: scripts/fuzz.sh TARGET|all SECONDS
#   TARGET: a name of tests/fuzz/targets/ (olm, eml, tiff, ...); "all" runs
#   each target for SECONDS in turn.
# The build goes to build-fuzz/ (clang); each target's growing corpus to
# build-fuzz/corpus/TARGET/ (started from tests/fuzz/corpus/TARGET/ and the
# shared sample files), inputs that found a fault to build-fuzz/findings/TARGET/.
# An input that found a fault belongs in tests/fuzz/corpus/TARGET/ once the
# fault is mended, so the normal build replays it from then on.
# Prints per target the executions, the time and the findings; exits 1 when
# anything was found. FUZZ_JOBS sets the build's parallelism (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
fi
target=$1 seconds=$2
root=$PWD
dir=build-fuzz

targets=()
for f in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
if [ "$target" = all ]; then
  run=("${targets[@]}")
elif [ -f "tests/fuzz/targets/$target.cpp" ]; then
  run=("$target")
else
  echo "unknown target $target; targets: ${targets[*]}" >&2
  exit 2
fi

./scripts/install-deps.sh --fuzz >/dev/null
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DWENDLORE_FUZZ=ON -DWENDLORE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "${FUZZ_JOBS:-4}" --target "${run[@]/#/fuzz_}" >/dev/null

# The shared sample files that start a target's corpus, where there are some.
shared_of() {
  case $1 in
    eml|smime) echo eml ;;
    msg) echo msg ;;
    vcard) echo vcf ;;
    vcalendar) echo ics ;;
    pst) echo pst ;;
  esac
}
shared=$(cd "$root/.." && pwd)/shared/corpus
[ -d "$shared" ] || shared=$(cd "$root/../.." && pwd)/shared/corpus

export QT_QPA_PLATFORM=offscreen
# Memory that system libraries keep for the life of the process is not a finding.
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-new_delete_type_mismatch=0}
export UBSAN_OPTIONS=print_stacktrace=1

status=0
summary=()
for t in "${run[@]}"; do
  corpus=$dir/corpus/$t findings=$dir/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=()
  if [ -d "tests/fuzz/corpus/$t" ]; then seeds+=("tests/fuzz/corpus/$t"); fi
  s=$(shared_of "$t")
  if [ -n "$s" ] && [ -d "$shared/$s" ]; then seeds+=("$shared/$s"); fi
  log=$dir/fuzz-$t.log
  before=$(find "$findings" -type f | wc -l)
  touch "$findings/../.start-$t"
  # One process (the machine is shared); a slow input (10 s) or one that
  # asks for more than 2 GiB counts as a finding. Inputs grow to 64 KiB
  # (FUZZ_MAX_LEN): larger ones only slow the search down.
  "$dir/tests/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 \
    -max_len="${FUZZ_MAX_LEN:-65536}" -rss_limit_mb=2048 -malloc_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^stat::total_time_sec: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 | grep -o '[0-9]*' || echo 0)
  [ -n "$time" ] || time=$seconds
  after=$(find "$findings" -type f | wc -l)
  found=$((after - before))
  line="$t: ${runs:-0} executions in ${time}s, $found new finding(s)"
  summary+=("$line")
  echo "$line"
  if [ "$found" -gt 0 ]; then
    status=1
    find "$findings" -type f -newer "$findings/../.start-$t" -printf '  %p\n' 2>/dev/null || true
    grep -m 5 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | sed 's/^/  /' || true
    echo "  log: $log"
  fi
done
[ ${#run[@]} -gt 1 ] && printf '%s\n' "--" "${summary[@]}"
exit $status
