#!/usr/bin/env bash
# A PDF, TIFF or JPEG run on several threads (documents laid out ahead,
# several at once, and a TIFF run's pages drawn ahead) writes what a run on
# one writes: the same files under the same names,
# each the same document once qpdf has written both the same way (only the
# time of the run, in the dates and the file identifier, differs), and the
# same log lines in the same order, and ends with the same exit code.
# Checked on a generated archive, on the container fixtures (a damaged
# message among them) and on messages whose attachments can't be read.
#   threads_same_pdf.sh WENDLORE MAKE_OLM
set -euo pipefail
wendlore=$1 make_olm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$make_olm" bulk "$work/bulk.olm" 24 "$work/bulk.json" --folders 3
/usr/bin/python3 "$make_olm" fixtures "$work/fx" > /dev/null

# Converts ARCHIVE into OUT as TYPE with the extra keys; the log without
# its time column and with the output folder as OUT, and the exit code in
# OUT.rc.
run() {
  local archive=$1 out=$2 type=$3 rc=0
  shift 3
  "$wendlore" root "$out/" -olm "$archive" -c "$type" -log "$out.log" -verbosity detail "$@" > /dev/null 2>&1 || rc=$?
  echo "$rc" > "$out.rc"
  [ -f "$out.log" ] || { echo "no log for $out"; exit 1; }
  awk -F'\t' 'BEGIN { OFS = "\t" } $2 == "\"cmd\"" || $3 == "\"cmd\"" { next } { if (NF >= 2) $2 = ""; print }' \
    "$out.log" | sed "s#$out/#OUT/#g" > "$out.lines"
}

# The document as qpdf writes it out in full, without the stamps of the run.
content() {
  qpdf --qdf --object-streams=disable "$1" - | grep -av -e '/CreationDate' -e '/ModDate' -e '^ */ID \['
}

same() {
  local a=$1 b=$2 f
  diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) \
    || { echo "different files: $a $b"; exit 1; }
  while IFS= read -r f; do
    case "$f" in
      *.pdf) cmp -s <(content "$a/$f") <(content "$b/$f") || { echo "documents differ: $f"; exit 1; } ;;
      *) cmp -s "$a/$f" "$b/$f" || { echo "files differ: $f"; exit 1; } ;;
    esac
  done < <(cd "$a" && find . -type f)
  cmp -s "$a.lines" "$b.lines" || { echo "logs differ: $a $b"; diff "$a.lines" "$b.lines" | head; exit 1; }
  cmp -s "$a.rc" "$b.rc" || { echo "exit codes differ: $a $(cat "$a.rc"), $b $(cat "$b.rc")"; exit 1; }
}

for archive in "$work/bulk.olm" "$work/fx/basic.olm"; do
  name=$(basename "$archive" .olm)
  run "$archive" "$work/$name-1" PDF -threads 1
  run "$archive" "$work/$name-4" PDF -threads 4
  same "$work/$name-1" "$work/$name-4"
done
run "$work/fx/unreadable.olm" "$work/unreadable-1" PDF -threads 1
run "$work/fx/unreadable.olm" "$work/unreadable-0" PDF -threads 0
same "$work/unreadable-1" "$work/unreadable-0"
n=$(find "$work/unreadable-1" -name '*.pdf' | wc -l)
[ "$n" -eq 5 ] || { echo "expected 5 documents of the unreadable attachments' messages, found $n"; exit 1; }
# TIFF pages of documents laid out ahead are drawn ahead too.
run "$work/bulk.olm" "$work/tiff-1" TIFF -threads 1
run "$work/bulk.olm" "$work/tiff-4" TIFF -threads 4
same "$work/tiff-1" "$work/tiff-4"
n=$(find "$work/tiff-1" -name '*.tif*' | wc -l)
[ "$n" -eq 24 ] || { echo "expected 24 pictures, found $n"; exit 1; }
run "$work/fx/basic.olm" "$work/jpeg-1" JPEG -threads 1
run "$work/fx/basic.olm" "$work/jpeg-4" JPEG -threads 4
same "$work/jpeg-1" "$work/jpeg-4"
[ -n "$(find "$work/jpeg-1" -name '*.jpg')" ] || { echo "no pictures written"; exit 1; }
# Something was written and logged, or the comparisons prove nothing.
n=$(find "$work/bulk-1" -name '*.pdf' | wc -l)
[ "$n" -eq 24 ] || { echo "expected 24 documents, found $n"; exit 1; }
first=$(find "$work/bulk-1" -name '*.pdf' | sort | head -n 1)
[ -n "$(pdftotext "$first" - | tr -d '[:space:]')" ] || { echo "a document holds no text"; exit 1; }
grep -q "message #" "$work/bulk-1.lines" || { echo "the log names no message"; exit 1; }
grep -qi "error" "$work/basic-1.lines" || { echo "the damaged message was not reported"; exit 1; }
echo "5 passed, 0 failed"
