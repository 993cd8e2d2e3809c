#!/usr/bin/env bash
# Converts a generated archive to EML with the program and checks every
# file against the archive's manifest with Python's mail parser.
#   eml_roundtrip.sh WENDLORE MAKE_OLM CHECK_EML
set -euo pipefail
wendlore=$1 make_olm=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$make_olm" bulk "$work/mail.olm" 400 "$work/manifest.json"
rc=0
"$wendlore" root "$work/out/" -olm "$work/mail.olm" -c EML -log "$work/run.log" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "wendlore exited with $rc"; cat "$work/run.log" 2>/dev/null || true; exit 1
fi
python3 "$check" "$work/out" "$work/manifest.json"
# A second run over the same folder replaces its own files and adds none.
"$wendlore" root "$work/out/" -olm "$work/mail.olm" -c EML -log "$work/run2.log"
n=$(find "$work/out" -name '*.eml' | wc -l)
[ "$n" -eq 400 ] || { echo "expected 400 files after a second run, found $n"; exit 1; }
