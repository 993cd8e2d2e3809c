#!/usr/bin/env bash
# Stress of the roads that draw pages on worker threads (not a test: run by
# hand). Runs the program as a script or a cron job runs it, without a
# display (no DISPLAY, no QT_QPA_PLATFORM: the program picks its platform
# itself), over the demo archive and the archive of hard names, on the
# roads TIFF, combined TIFF, JPEG and EMF at several thread counts, a few
# runs side by side, and counts the runs that went wrong: ended on a signal
# or with another state than 0, or printed a report of the C library's
# allocator or of a sanitizer.
#
#   tests/bench/page_stress.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is build/ by default; a sanitizer build (WENDLORE_SANITIZE in
# build-asan/, WENDLORE_TSAN in build-tsan/) is run the same way. RUNS
# (default 240) are spread evenly over the combinations of road, thread
# count and archive. LOOPS=n runs n at once (default 3); ROADS (default
# "TIFF TIFF+combine JPEG EMF") and THREADS (default "0 1 2 4", 0 for the
# program's own choice) choose the combinations.
#
# Qt is not built with ThreadSanitizer: the locks and atomics of its own
# threads (WebEngine's, its thread pool's, its event queues') are unseen by
# it and read as races. A ThreadSanitizer report is counted unless every
# access it names begins (past the C and C++ runtimes) in a Qt library; the
# reports left out are counted apart. What a failed run printed is kept in
# the folder named at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
total=${2:-240}
loops=${LOOPS:-3}
exe=$build/App/wendlore
[ -x "$exe" ] || { echo "missing $exe: build first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/page-stress.XXXXXX")
/usr/bin/python3 - "$root/tools" "$work/names.olm" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[1])
from olmgen.archives import write_log_names
write_log_names(sys.argv[2])
PY
export ROADS=${ROADS:-TIFF TIFF+combine JPEG EMF} THREADS=${THREADS:-0 1 2 4}
export ARCHIVES="$root/samples/demo.olm $work/names.olm" EXE=$exe WORK=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-exitcode=0:halt_on_error=0:history_size=4}
# The allocator's own reports go to the standard error stream.
export LIBC_FATAL_STDERR_=1

# Sorts the sanitizer reports of a run's output: prints "own N qt M".
cat > "$work/reports.py" <<'PY'
import re, sys
text = open(sys.argv[1], errors="replace").read()
own = qt = 0
for block in re.findall(r"WARNING: ThreadSanitizer:.*?(?=\n={10,}|\Z)", text, re.S):
    sections = re.split(r"\n  (?=\S)", block)[1:]
    # A race is placed by its accesses; a leaked thread by who made it.
    kinds = r"(Previous )?(atomic )?(Write|Read|write|read)"
    if not any(re.match(kinds, s) for s in sections): kinds = r"Thread T\d+ .*created by"
    starts = []
    for section in sections:
        if not re.match(kinds, section): continue
        modules = re.findall(r"#\d+ .*\((\S+?)\+0x[0-9a-f]+\)", section)
        # The first frame past the sanitizer's and the C and C++ runtimes'.
        modules = [m for m in modules if not re.search(r"(^|/)(libtsan|libc|libstdc\+\+|libm|libgcc_s)\.so", m)]
        if modules: starts.append(modules[0])
    if starts and all(re.search(r"(^|/)libQt6\w+\.so", m) for m in starts): qt += 1
    else: own += 1
own += len(re.findall(r"ERROR: AddressSanitizer|runtime error:", text))
print("own", own, "qt", qt)
PY

# Run number K: one combination. Prints "ok ..." or "FAIL ...".
run() {
  local k=$1 roads threads archives
  read -r -a roads <<< "$ROADS"
  read -r -a threads <<< "$THREADS"
  read -r -a archives <<< "$ARCHIVES"
  local nr=${#roads[@]} nt=${#threads[@]} na=${#archives[@]}
  local road=${roads[$((k % nr))]} t=${threads[$((k / nr % nt))]} a=${archives[$((k / nr / nt % na))]}
  local type=${road%%+*} dir=$WORK/run-$k args=()
  [ "$road" != "$type" ] && args+=("-${road#*+}")
  [ "$t" != 0 ] && args+=(-threads "$t")
  mkdir -p "$dir/home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/config" \
    XDG_DATA_HOME="$dir/home/data" "$EXE" root "$dir/out/" -olm "$a" -c "$type" -xmllog "$dir/log.xml" "${args[@]}" \
    > "$dir/output" 2>&1 < /dev/null
  local state=$? what= own qt
  read -r _ own _ qt < <(/usr/bin/python3 "$WORK/reports.py" "$dir/output")
  if [ $state -gt 128 ]; then what="signal $((state - 128))"
  elif grep -qE '^(malloc|free|realloc|munmap_chunk|malloc_consolidate)\(\)|double free or corruption|corrupted (size|double-linked)' "$dir/output"; then
    what=allocator
  elif [ "$own" -gt 0 ]; then what="$own sanitizer reports"
  elif [ $state -ne 0 ]; then what="state $state"
  fi
  local label="$type ${args[*]} $(basename "$a")"
  if [ -n "$what" ]; then
    echo "FAIL $what ($label): $dir/output"
  else
    echo "ok $qt ($label)"
    rm -rf "$dir"
  fi
}
export -f run

echo "$total runs of $exe, $loops at once; roads: $ROADS; threads: $THREADS"
seq 0 $((total - 1)) | xargs -P "$loops" -I{} bash -c 'run {}' > "$work/results"
failed=$(grep -c '^FAIL' "$work/results")
qt=$(awk '$1 == "ok" { n += $2 } END { print n + 0 }' "$work/results")
grep '^FAIL' "$work/results"
echo "runs: $(wc -l < "$work/results"), failed: $failed; reports inside Qt left out: $qt"
if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; exit 1; fi
