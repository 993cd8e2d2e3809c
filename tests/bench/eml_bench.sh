#!/usr/bin/env bash
# Benchmark: converts a generated archive of COUNT messages (most with
# attachments) to EML and prints messages per second (wall clock and per
# second of CPU time) and the peak memory of the run.
#   tests/bench/eml_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
count=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_olm.py" bulk "$work/bench.olm" "$count" "$work/manifest.json"
/usr/bin/time -f "%e %U %S %M" -o "$work/time" \
  "$build/Converter/wendlore" root "$work/out/" -olm "$work/bench.olm" -c EML -log "$work/run.log"
read -r wall user sys rss < "$work/time"
written=$(find "$work/out" -name '*.eml' | wc -l)
awk -v n="$written" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" 'BEGIN {
  printf "messages written:        %d\n", n
  printf "wall clock:              %.2f s, %.0f messages/s\n", w, n / (w > 0 ? w : 0.01)
  printf "CPU time (user+system):  %.2f s, %.0f messages/s on one core\n", u + s, n / (u + s > 0 ? u + s : 0.01)
  printf "peak memory:             %.1f MB\n", m / 1024
}'
