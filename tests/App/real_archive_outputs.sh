#!/usr/bin/env bash
# Converts the generated archive in the shape of a real export (the demo's
# shape) into every output type and reads each result back with readers
# that are not ours: Python's mail parser for EML, Python's HTML parser for
# HTML and text, poppler for PDF, xpstopdf for XPS, tiffinfo for TIFF,
# python-vobject for vCards, pffinfo and readpst for PST, the DOCX package
# for DOC. Every comparison is with the archive's manifest.
#   real_archive_outputs.sh WENDLORE ARCHIVE MANIFEST TYPE...
# TYPE is one of EML HTML TEXT PDF XPS TIFF JPEG DOC RTF VCard PST.
set -euo pipefail
wendlore=$1 archive=$2 manifest=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# The system's interpreter: it has the readers the setup script installs.
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs one conversion; contacts have no RTF form and no place in a PST store
# (the README says so): those runs may skip them, and nothing else.
convert() {
  local type=$1 dest=$2 rc=0
  "$wendlore" root "$dest" -olm "$archive" -c "$type" -log "$work/$type.log" || rc=$?
  if [ -f "$work/$type.log" ] && grep -v -e 'Address Book' -e 'Can not convert contact to RTF format' \
       "$work/$type.log" | grep -q -E '^(error|warning)'; then
    echo "== $type: the log holds problems:"; cat "$work/$type.log"; failed=1
  elif [ "$rc" -ne 0 ] && ! { [ "$type" = RTF ] || [ "$type" = PST ]; }; then
    echo "== $type: wendlore exited with $rc"; cat "$work/$type.log" 2>/dev/null || true; failed=1
  fi
}

check() {
  echo "== $1"
  shift
  "$py" "$@" || failed=1
}

for type in "$@"; do
  case $type in
    PST)
      convert PST "$work/PST/mail.pst"
      echo "== PST"
      if pffinfo "$work/PST/mail.pst" > "$work/pffinfo.txt" 2>&1; then
        mkdir "$work/rp"
        readpst -q -j 0 -e -o "$work/rp" "$work/PST/mail.pst" > "$work/readpst.txt" 2>&1 || { cat "$work/readpst.txt"; failed=1; }
        "$py" "$here/check_pst.py" "$work/rp" "$manifest" || failed=1
      else
        cat "$work/pffinfo.txt"; failed=1
      fi
      continue ;;
  esac
  convert "$type" "$work/$type/"
  case $type in
    EML)
      check EML "$here/check_eml.py" "$work/EML" "$manifest"
      # The vCards of an EML run are the cards of a vCard run.
      check "EML contacts" "$here/check_outputs.py" vcf "$work/EML" "$manifest" ;;
    HTML) check HTML "$here/check_html_txt.py" html "$work/HTML" "$manifest" ;;
    TEXT) check TEXT "$here/check_html_txt.py" txt "$work/TEXT" "$manifest" ;;
    PDF) check PDF "$here/check_outputs.py" pdf "$work/PDF" "$manifest" ;;
    XPS) check XPS "$here/check_outputs.py" xps "$work/XPS" "$manifest" ;;
    TIFF) check TIFF "$here/check_outputs.py" tiff "$work/TIFF" "$manifest" ;;
    JPEG) check JPEG "$here/check_outputs.py" jpeg "$work/JPEG" "$manifest" ;;
    DOC) check DOC "$here/check_outputs.py" doc "$work/DOC" "$manifest" ;;
    RTF) check RTF "$here/check_outputs.py" rtf "$work/RTF" "$manifest" ;;
    VCard) check VCard "$here/check_outputs.py" vcf "$work/VCard" "$manifest" ;;
    *) echo "unknown type $type"; failed=1 ;;
  esac
done
exit "$failed"
