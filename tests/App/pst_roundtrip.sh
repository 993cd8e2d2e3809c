#!/usr/bin/env bash
# Converts a generated archive to PST with the program, checks the file with
# both PST readers, exports it with readpst and compares every message and
# the folder tree with the archive's manifest; then a second run into the
# same file, which must hold every message twice and still read cleanly.
# The first run reads and builds messages on workers, the second on the
# run's own thread: both are checked against the manifest. A third run,
# given "-combine", writes a new store that holds every message once.
# readpst runs one folder at a time (-j 0): its parallel jobs may give two
# messages one file name and lose one.
#   pst_roundtrip.sh WENDLORE MAKE_OLM CHECK_PST
set -euo pipefail
wendlore=$1 make_olm=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$make_olm" bulk "$work/mail.olm" 300 "$work/manifest.json"

convert() {
  local rc=0 log=$1
  shift
  "$wendlore" root "$work/out/mail.pst" -olm "$work/mail.olm" -c PST -log "$work/$log.log" "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then echo "wendlore exited with $rc"; cat "$work/$log.log" 2>/dev/null || true; exit 1; fi
}

verify() {
  pffinfo "$work/out/mail.pst" > "$work/pffinfo.txt" 2>&1 || { cat "$work/pffinfo.txt"; exit 1; }
  rm -rf "$work/pff" "$work/pff.export" "$work/rp"
  pffexport -q -t "$work/pff" "$work/out/mail.pst" > "$work/pffexport.txt" 2>&1 || { cat "$work/pffexport.txt"; exit 1; }
  mkdir "$work/rp"
  readpst -q -j 0 -e -o "$work/rp" "$work/out/mail.pst" > "$work/readpst.txt" 2>&1 || { cat "$work/readpst.txt"; exit 1; }
  python3 "$check" "$work/rp" "$work/manifest.json" "$1"
}

convert run1 -threads 0
verify 1
# Nothing beside the PST file: the archive's folders live inside it.
[ "$(ls "$work/out")" = "mail.pst" ] || { echo "unexpected files:"; ls -R "$work/out"; exit 1; }
convert run2 -threads 1
verify 2
# A store is one file anyway: "-combine" writes what a run without it writes,
# and the XML log.
rm "$work/out/mail.pst"
convert run3 -combine -xmllog "$work/run3.xml"
verify 1
[ -s "$work/run3.xml" ] || { echo "no XML log"; exit 1; }
