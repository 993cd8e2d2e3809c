#!/usr/bin/env bash
# Converts an archive of hard senders and recipients (names with ";", ",",
# quotes and backslashes, domains and local parts in other scripts, 300
# recipients of one message) to EML and to PST, and checks each output with
# a reader that is not ours: Python's mail parser (no defect in any header,
# every name and address back in order) and pffexport (the PST's sender and
# recipient table).
#   recipients_roundtrip.sh WENDLORE MAKE_OLM CHECK_RECIPIENTS
set -euo pipefail
wendlore=$1 make_olm=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$make_olm" recipients "$work/mail.olm" "$work/manifest.json"

convert() {
  local rc=0 log=$1
  shift
  "$wendlore" root "$@" -olm "$work/mail.olm" -log "$work/$log.log" || rc=$?
  if [ "$rc" -ne 0 ]; then echo "wendlore exited with $rc"; cat "$work/$log.log" 2>/dev/null || true; exit 1; fi
}

convert eml "$work/eml/" -c EML
rc=0
python3 "$check" eml "$work/eml" "$work/manifest.json" || rc=1
convert pst "$work/pst/mail.pst" -c PST
pffexport -q -t "$work/pff" "$work/pst/mail.pst" > "$work/pffexport.txt" 2>&1 || { cat "$work/pffexport.txt"; exit 1; }
python3 "$check" pst "$work/pff.export" "$work/manifest.json" || rc=1
exit $rc
