#!/usr/bin/env bash
# Refreshes the interface catalogues (ui/Help/locale/wendlore_<code>.ts) from
# the program's own texts with Qt's lupdate: the windows' tr() texts under
# their class names, and the texts the windows show through Translate() under
# the text domain "default". Translations already made are kept; new texts
# come in unfinished (shown in English until someone translates them).
# Usage: scripts/update-translations.sh [code ...]   (default: every catalogue)
set -euo pipefail
cd "$(dirname "$0")/.."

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
# The Translate("...") texts, as marks lupdate knows, in the "default" domain:
# the windows' and those the command line prints (help, errors).
grep -rhoP --include=*.cpp 'Translate(?:Msg)?\(QStringLiteral\("\K(?:[^"\\]|\\.)*(?="\)\))' ui Converter/Core/CmdLineRun.cpp \
  | sort -u | sed 's/.*/QT_TRANSLATE_NOOP("default", "&")/' > "$work/default_texts.cpp"

for c in "${codes[@]}"; do
  "$lupdate" -silent -no-obsolete -locations none -I . -target-language "$c" \
    ui "$work/default_texts.cpp" -ts "ui/Help/locale/wendlore_$c.ts"
done
