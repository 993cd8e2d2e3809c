#!/usr/bin/env bash
# Conversion benchmark on real-shaped archives (not a test: run by hand).
#
#   tests/bench/convert_bench.sh [BUILD_DIR] [RUN ...]
#
# A RUN is TYPE:COUNT[:SHAPE], for example EML:10000:many, PST:10000:few,
# PDF:200. SHAPE is the layout of the archive's mail folders:
#   few   four folders of thousands of messages each, the shape of a
#         real Inbox (the default);
#   many  one export of 22 messages (its own Inbox, Sent Items, ...)
#         repeated under a parent folder each: many small folders;
#   long  one message of COUNT paragraphs between two short ones (the
#         fixtures' long.olm has 50,000: about 1,800 pages), for the
#         outputs of long documents (PDF:10000:long XLS:10000:long).
# The messages are the same in the first two shapes. Without runs, the whole table:
# EML and PST of 10,000 and 40,000 messages in both shapes.
#
# The archive of COUNT messages is made once by the generator's bulk mode
# and kept in BUILD_DIR/bench-cache; it is read once before each run, so
# every run starts with it in the page cache. Each run prints messages per
# second by wall clock and by CPU time (user + system of the process), bytes
# written per second and the peak memory of the process, and beside them a
# baseline run in the same moment that does only what the job can't avoid
# (one thread): read and inflate every item of the archive and write as
# many files and bytes as the conversion wrote. "x_base" is the
# conversion's wall time over the baseline's, "cpu_x" its CPU time over
# the baseline's: figures that hold on a busy machine better than seconds.
# The machine's cores, the load before each run and the file system the
# outputs go to are printed with the table.
#
# WENDLORE=path runs another build of the program (the baseline still
# comes from BUILD_DIR). THREADS=n passes "-threads n" to the converter
# (without it the program's default); REPEAT=n runs each conversion n times
# and keeps the fastest. TMPDIR chooses where outputs are written.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(EML:10000:many EML:10000:few EML:40000:many EML:40000:few
                               PST:10000:many PST:10000:few PST:40000:few)
repeat=${REPEAT:-1}
cache=$build/bench-cache
mkdir -p "$cache"
exe=${WENDLORE:-$build/App/wendlore}
baseline=$build/tests/convert_baseline
for f in "$exe" "$baseline"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/convert-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

archive_of() {
  local n=$1 shape=$2 a=$cache/bulk-$1.olm opts=()
  if [ "$shape" = long ]; then
    a=$cache/long-$n.olm
    if [ ! -s "$a" ]; then
      /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from olmgen.archives import write_long_body; write_long_body(sys.argv[2], int(sys.argv[3]))' "$root/tools" "$a.part" "$n" >&2
      mv "$a.part" "$a"
    fi
    echo "$a"
    return
  fi
  if [ "$shape" = many ]; then
    a=$cache/bulk-$1-many.olm
    opts=(--per-export 22)
  fi
  if [ ! -s "$a" ]; then
    /usr/bin/python3 "$root/tools/make_olm.py" bulk "$a.part" "$n" "${a%.olm}.json" "${opts[@]}" >&2
    mv "$a.part" "$a"
  fi
  echo "$a"
}

load() { cut -d' ' -f1 /proc/loadavg; }

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "machine: $(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
fs=$(df -T "$work" | awk 'NR == 2 { printf "%s, %s", $2, $1 }')
echo "outputs on: $fs; archives in the page cache; threads: ${THREADS:-default}"
printf '%-4s %6s %-5s %5s %8s %8s %9s %9s %8s %8s %7s %7s %7s %6s\n' \
  type msgs shape load wall_s cpu_s msg/s_wall msg/s_cpu MB/s_wr peak_MB base_s base_cpu x_base cpu_x
for run in "${runs[@]}"; do
  IFS=: read -r type count shape <<< "$run"
  shape=${shape:-few}
  archive=$(archive_of "$count" "$shape")
  ext=$(echo "$type" | tr '[:upper:]' '[:lower:]')
  args=()
  [ -n "${THREADS:-}" ] && args=(-threads "$THREADS")
  best=
  bbest=
  before=$(load)
  for ((k = 0; k < repeat; k++)); do
    rm -rf "$work/out" "$work/base"
    cat "$archive" > /dev/null
    sync
    dest=$work/out/
    [ "$type" = PST ] && dest=$work/out/bench.pst
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
      "$exe" root "$dest" -olm "$archive" -c "$type" -log "$work/run.log" "${args[@]}" >/dev/null 2>&1 || true
    read -r wall user sys rss < "$work/time"
    files=$(find "$work/out" -type f -iname "*.$ext" | wc -l)
    bytes=$(du -sb "$work/out" | cut -f1)
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $user $sys $rss $files $bytes"
    fi
    # The baseline right after, under the same load.
    "$baseline" "$archive" "$work/base" "$files" "$bytes" > "$work/base.txt"
    read -r bwall bcpu < <(awk '{ print $6, $8 }' "$work/base.txt")
    if [ -z "$bbest" ] || awk -v a="$bwall" -v b="${bbest%% *}" 'BEGIN { exit !(a < b) }'; then
      bbest="$bwall $bcpu"
    fi
  done
  read -r wall user sys rss files bytes <<< "$best"
  read -r bwall bcpu <<< "$bbest"
  # A PST run writes one file: its rate counts the archive's messages.
  [ "$type" = PST ] && files=$count
  awk -v t="$type" -v n="$files" -v sh="$shape" -v l="$before" -v w="$wall" -v u="$user" -v s="$sys" \
      -v m="$rss" -v b="$bytes" -v bw="$bwall" -v bc="$bcpu" 'BEGIN {
    w = w > 0 ? w : 0.01; c = u + s > 0 ? u + s : 0.01
    printf "%-4s %6d %-5s %5.1f %8.2f %8.2f %9.0f %9.0f %8.1f %8.1f %7.2f %7.2f %7.2f %6.2f\n", t, n, sh, l, w, c,
      n / w, n / c, b / w / 1e6, m / 1024, bw, bc, w / (bw > 0 ? bw : 0.01), c / (bc > 0 ? bc : 0.01)
  }'
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
