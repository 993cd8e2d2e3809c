#!/usr/bin/env bash
# Conversion benchmark on real-shaped archives (not a test: run by hand).
#
#   tests/bench/convert_bench.sh [BUILD_DIR] [RUN ...]
#
# A RUN is TYPE:COUNT, for example EML:10000, EML:40000, PDF:200, TIFF:200
# (default: EML:10000 PDF:200 TIFF:200). The archive of COUNT messages is
# made once by the generator's bulk mode and kept in BUILD_DIR/bench-cache.
# Each run prints messages per second by wall clock and by CPU time, bytes
# written per second and the peak memory of the process, and beside them a
# baseline run in the same moment that does only what the job can't avoid:
# read and inflate every item of the archive and write as many files and
# bytes as the conversion wrote. "x baseline" is the conversion's wall time
# over the baseline's: a figure that holds on a busy machine.
#
# WENDLORE=path runs another build of the program (the baseline still
# comes from BUILD_DIR). THREADS=n passes "-threads n" to the converter; REPEAT=n runs each
# conversion n times and keeps the fastest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(EML:10000 PDF:200 TIFF:200)
repeat=${REPEAT:-1}
cache=$build/bench-cache
mkdir -p "$cache"
exe=${WENDLORE:-$build/Converter/wendlore}
baseline=$build/tests/convert_baseline
for f in "$exe" "$baseline"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/convert-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

archive_of() {
  local n=$1 a=$cache/bulk-$1.olm
  if [ ! -s "$a" ]; then
    /usr/bin/python3 "$root/tools/make_olm.py" bulk "$a.part" "$n" "$cache/bulk-$n.json" >&2
    mv "$a.part" "$a"
  fi
  echo "$a"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start; threads: ${THREADS:-default}"
printf '%-5s %6s %8s %8s %9s %9s %9s %8s %9s %10s\n' type msgs wall_s cpu_s msg/s_wall msg/s_cpu MB/s_wr peak_MB base_s x_baseline
for run in "${runs[@]}"; do
  type=${run%%:*}
  count=${run##*:}
  archive=$(archive_of "$count")
  ext=$(echo "$type" | tr '[:upper:]' '[:lower:]')
  args=()
  [ -n "${THREADS:-}" ] && args=(-threads "$THREADS")
  best=
  for ((k = 0; k < repeat; k++)); do
    rm -rf "$work/out" "$work/base"
    sync
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$exe" root "$work/out/" -olm "$archive" -c "$type" -log "$work/run.log" "${args[@]}" >/dev/null 2>&1 || true
    read -r wall user sys rss < "$work/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      files=$(find "$work/out" -type f -iname "*.$ext" | wc -l)
      bytes=$(du -sb "$work/out" | cut -f1)
      best="$wall $user $sys $rss $files $bytes"
    fi
    # The baseline right after, under the same load.
    "$baseline" "$archive" "$work/base" "$files" "$bytes" > "$work/base.txt"
    bwall=$(awk '{ print $6 }' "$work/base.txt")
    [ -z "${bbest:-}" ] || awk -v a="$bwall" -v b="$bbest" 'BEGIN { exit !(a < b) }' && bbest=$bwall
  done
  read -r wall user sys rss files bytes <<< "$best"
  awk -v t="$type" -v n="$files" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v b="$bytes" -v bw="$bbest" 'BEGIN {
    w = w > 0 ? w : 0.01; c = u + s > 0 ? u + s : 0.01
    printf "%-5s %6d %8.2f %8.2f %9.1f %9.1f %9.1f %8.1f %9.2f %10.2f\n", t, n, w, c, n / w, n / c, b / w / 1e6, m / 1024, bw, w / (bw > 0 ? bw : 0.01)
  }'
  unset bbest
done
