#!/usr/bin/env bash
# Refreshes the interface catalogues (ui/Help/locale/wendlore_<code>.ts) from
# the program's own texts with Qt's lupdate: the windows' tr() texts under
# their class names (QCoreApplication::translate() under its context), and
# under the text domain "default" the texts shown through Translate(): the
# literals a Translate() call gives (scripts/translatable-texts.py), those
# marked N_("...") or QT_TRANSLATE_NOOP("default", "...") to be
# translated where they are shown, and the captions and names the product
# definition (Converter/Core/XML) gives. Translations already made are kept;
# new texts come in unfinished (shown in English until someone translates
# them), and texts no longer in the sources are dropped.
# Usage: scripts/update-translations.sh [-o OUTDIR] [code ...]
#   (default: every catalogue, written in place; with -o, the refreshed
#   catalogues are written to OUTDIR instead)
set -euo pipefail
cd "$(dirname "$0")/.."

out=ui/Help/locale
if [ "${1:-}" = "-o" ]; then
  out=$2
  shift 2
fi

lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
codes=("$@")
if [ ${#codes[@]} -eq 0 ]; then
  for ts in ui/Help/locale/wendlore_*.ts; do
    c=${ts##*/wendlore_}
    codes+=("${c%.ts}")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every folder of the program's code: windows, converter and shared layers
# all show texts.
sources=(App Common Converter Platform Report ui)
{
  # Texts translated where they are written, and texts marked for later.
  python3 scripts/translatable-texts.py "${sources[@]}"
  # The definition's captions, names and key descriptions.
  python3 - Converter/Core/XML/*.xml <<'EOF'
import re, sys
from xml.sax.saxutils import unescape
shown = {"convert": ("name", "progress"), "wizard": ("caption",), "page": ("caption",),
         "category": ("caption",), "item": ("name",), "key": ("desc", "comment")}
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    for tag, attrs in re.findall(r"<(\w+)((?:\s+[\w:-]+\s*=\s*\"[^\"]*\")*)\s*/?>", text):
        for name, value in re.findall(r"([\w:-]+)\s*=\s*\"([^\"]*)\"", attrs):
            if name in shown.get(tag, ()) and value:
                print(unescape(value, {"&quot;": '"'}).replace("\\", "\\\\").replace('"', '\\"'))
EOF
} | sort -u | sed 's/.*/QT_TRANSLATE_NOOP("default", "&")/' > "$work/default_texts.cpp"

mkdir -p "$out"
for c in "${codes[@]}"; do
  ts="$out/wendlore_$c.ts"
  [ "$ts" -ef "ui/Help/locale/wendlore_$c.ts" ] || cp "ui/Help/locale/wendlore_$c.ts" "$ts"
  "$lupdate" -silent -no-obsolete -locations none -I . -target-language "$c" \
    "${sources[@]}" "$work/default_texts.cpp" -ts "$ts"
done
