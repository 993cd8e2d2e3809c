#!/usr/bin/env bash
# Benchmark: converts a generated archive of COUNT messages (most with
# attachments) to TYPE and prints messages per second (wall clock and per
# second of CPU time) and the peak memory of the run.
#   tests/bench/convert_bench.sh [TYPE] [COUNT] [BUILD_DIR]
# TYPE is EML (10,000 messages by default) or any other output type such as
# PDF (200 messages by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
type=${1:-EML}
default=200
[ "$type" = EML ] && default=10000
count=${2:-$default}
build=${3:-$root/build}
ext=$(echo "$type" | tr '[:upper:]' '[:lower:]')
dest=
[ "$type" = PST ] && dest=bench.pst
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_olm.py" bulk "$work/bench.olm" "$count" "$work/manifest.json"
/usr/bin/time -f "%e %U %S %M" -o "$work/time" \
  "$build/Converter/wendlore" root "$work/out/$dest" -olm "$work/bench.olm" -c "$type" -log "$work/run.log"
read -r wall user sys rss < "$work/time"
written=$(find "$work/out" -name "*.$ext" | wc -l)
# A PST run writes one file holding every message.
[ "$type" = PST ] && written=$count
awk -v n="$written" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v t="$type" 'BEGIN {
  printf "%s files written:       %d\n", t, n
  printf "wall clock:              %.2f s, %.1f messages/s\n", w, n / (w > 0 ? w : 0.01)
  printf "CPU time (user+system):  %.2f s, %.1f messages/s on one core\n", u + s, n / (u + s > 0 ? u + s : 0.01)
  printf "peak memory:             %.1f MB\n", m / 1024
}'
