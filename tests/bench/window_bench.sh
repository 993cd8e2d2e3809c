#!/usr/bin/env bash
# Benchmark: the program's window on a generated archive of COUNT real-shaped
# messages in FOLDERS mail folders (half of the messages in the Inbox), run
# offscreen. Prints the time until the folder tree shows, until the first
# rows of the Inbox show and until all its rows are filled, the time of a
# run of the whole archive to EML from the window, the longest stall of
# the GUI thread, and peak memory. With CONTACTS (and APPOINTMENTS),
# the archive also holds an address book (and a calendar) of that many items,
# and the same is measured for them. WINDOW_BENCH_RUN=XPS (or another type
# of the "Convert to" toolbar) runs the archive to that type instead of EML.
#   tests/bench/window_bench.sh [COUNT] [FOLDERS] [BUILD_DIR] [CONTACTS] [APPOINTMENTS]
# The archive is made once and kept in ${XDG_CACHE_HOME:-~/.cache}/wendlore-bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
count=${1:-10000}
folders=${2:-5000}
build=${3:-$root/build}
contacts=${4:-0}
appointments=${5:-0}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/wendlore-bench
mkdir -p "$cache"
name=window-$count-$folders
if [ "$contacts" != 0 ] || [ "$appointments" != 0 ]; then name=$name-$contacts-$appointments; fi
archive=$cache/$name.olm
if [ ! -f "$archive" ]; then
  /usr/bin/python3 "$root/tools/make_olm.py" bulk "$archive.part" "$count" "$cache/$name.json" \
    --folders "$folders" --contacts "$contacts" --appointments "$appointments"
  mv "$archive.part" "$archive"
fi
QT_QPA_PLATFORM=offscreen "$build/tests/window_bench" "$archive"
