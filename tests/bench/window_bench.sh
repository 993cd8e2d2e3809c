#!/usr/bin/env bash
# Benchmark: the program's window on a generated archive of COUNT real-shaped
# messages in FOLDERS mail folders (half of the messages in the Inbox), run
# offscreen. Prints the time until the folder tree shows, until the first
# rows of the Inbox show and until all its rows are filled, the longest
# stall of the GUI thread, and peak memory.
#   tests/bench/window_bench.sh [COUNT] [FOLDERS] [BUILD_DIR]
# The archive is made once and kept in ${XDG_CACHE_HOME:-~/.cache}/wendlore-bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-10000}
folders=${2:-5000}
build=${3:-$root/build}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/wendlore-bench
mkdir -p "$cache"
archive=$cache/window-$count-$folders.olm
if [ ! -f "$archive" ]; then
  /usr/bin/python3 "$root/tools/make_olm.py" bulk "$archive.part" "$count" "$cache/window-$count-$folders.json" \
    --folders "$folders"
  mv "$archive.part" "$archive"
fi
QT_QPA_PLATFORM=offscreen "$build/tests/window_bench" "$archive"
