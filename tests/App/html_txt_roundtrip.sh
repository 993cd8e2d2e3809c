#!/usr/bin/env bash
# Converts a generated archive to HTML and to text with the program and
# checks every document against the archive's manifest.
#   html_txt_roundtrip.sh WENDLORE MAKE_OLM CHECK
set -euo pipefail
wendlore=$1 make_olm=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$make_olm" bulk "$work/mail.olm" 400 "$work/manifest.json"
for kind in html txt; do
  rc=0
  "$wendlore" root "$work/$kind/" -olm "$work/mail.olm" -c "$kind" -log "$work/$kind.log" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "wendlore -c $kind exited with $rc"; cat "$work/$kind.log" 2>/dev/null || true; exit 1
  fi
  python3 "$check" "$kind" "$work/$kind" "$work/manifest.json"
done
