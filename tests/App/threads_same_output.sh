#!/usr/bin/env bash
# A run on several threads writes what a run on one writes: the same files
# under the same names, byte for byte, and the same log lines in the same
# order (the time column aside), and ends with the same exit code. Checked
# on a generated archive, on the container fixtures (a damaged message
# among them), on messages whose attachments can't be read and with a
# limit, with four threads, one per core, and the default (no key).
#   threads_same_output.sh WENDLORE MAKE_OLM
set -euo pipefail
wendlore=$1 make_olm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$make_olm" bulk "$work/bulk.olm" 300 "$work/bulk.json" --folders 6
/usr/bin/python3 "$make_olm" fixtures "$work/fx" > /dev/null

# Converts ARCHIVE into OUT with the extra keys; the log without its time
# column, and the exit code in OUT.rc.
run() {
  local archive=$1 out=$2 rc=0
  shift 2
  "$wendlore" root "$out/" -olm "$archive" -c EML -log "$out.log" -verbosity detail "$@" > /dev/null 2>&1 || rc=$?
  echo "$rc" > "$out.rc"
  [ -f "$out.log" ] || { echo "no log for $out"; exit 1; }
  # The command line names the run's own folder and keys: left out.
  awk -F'\t' 'BEGIN { OFS = "\t" } $2 == "\"cmd\"" || $3 == "\"cmd\"" { next } { if (NF >= 2) $2 = ""; print }' \
    "$out.log" > "$out.lines"
}

same() {
  local a=$1 b=$2
  # Two stamps are the time of the run, not of the message: a contact
  # card's revision, and the date the mail reader gives an attached message
  # that has none.
  local skip=(-I '^REV:' -I '^Date: [0-9]')
  diff -r "${skip[@]}" "$a" "$b" > /dev/null || { echo "outputs differ: $a $b"; diff -r "${skip[@]}" "$a" "$b" | head; exit 1; }
  cmp -s "$a.lines" "$b.lines" || { echo "logs differ: $a $b"; diff "$a.lines" "$b.lines" | head; exit 1; }
  cmp -s "$a.rc" "$b.rc" || { echo "exit codes differ: $a $(cat "$a.rc"), $b $(cat "$b.rc")"; exit 1; }
}

cases=0
for archive in "$work/bulk.olm" "$work/fx/basic.olm" "$work/fx/real.olm" "$work/fx/unreadable.olm"; do
  name=$(basename "$archive" .olm)
  run "$archive" "$work/$name-1" -threads 1
  for t in 4 0 default; do
    keys=(-threads "$t")
    # Without the key: the default, one worker per core.
    [ "$t" = default ] && keys=()
    run "$archive" "$work/$name-$t" "${keys[@]}"
    same "$work/$name-1" "$work/$name-$t"
    cases=$((cases + 1))
  done
done
# Something was written and logged, or the comparisons prove nothing.
n=$(find "$work/bulk-1" -name '*.eml' | wc -l)
[ "$n" -eq 300 ] || { echo "expected 300 messages, found $n"; exit 1; }
grep -q "message #" "$work/bulk-1.lines" || { echo "the log names no message"; exit 1; }
grep -q "^Error" "$work/basic-1.lines" || grep -qi "error" "$work/basic-1.lines" \
  || { echo "the damaged message was not reported"; exit 1; }
# The attached messages that hold none and the damaged attachment are told,
# and the run says it met errors.
[ "$(grep -c 'The data holds no mail message' "$work/unreadable-1.lines")" -eq 2 ] \
  || { echo "the unreadable attached messages were not reported"; exit 1; }
grep -q 'chart.png" can not be read' "$work/unreadable-1.lines" || { echo "the damaged attachment was not reported"; exit 1; }
[ "$(cat "$work/unreadable-1.rc")" -eq 8 ] || { echo "exit code $(cat "$work/unreadable-1.rc"), not 8"; exit 1; }

# A limit stops both runs at the same entry.
run "$work/bulk.olm" "$work/limit-1" -threads 1 -limit 37
run "$work/bulk.olm" "$work/limit-4" -threads 4 -limit 37
same "$work/limit-1" "$work/limit-4"
cases=$((cases + 1))
n=$(find "$work/limit-1" -name '*.eml' | wc -l)
[ "$n" -eq 37 ] || { echo "expected 37 messages with the limit, found $n"; exit 1; }
echo "$cases passed, 0 failed"
