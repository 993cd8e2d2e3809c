#!/usr/bin/env bash
# Every text the program shows has its translation in every catalogue: the
# catalogues are refreshed from the sources into a scratch folder (as
# scripts/update-translations.sh does in place) and no entry may be left
# unfinished or empty. A failure names the texts to translate.
#   catalogues_complete.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/scripts/update-translations.sh" -o "$work"
python3 - "$work"/wendlore_*.ts <<'PY'
import sys
import xml.etree.ElementTree as ET
missing = []
for path in sys.argv[1:]:
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation.get("type") == "unfinished" or not (translation.text or "").strip():
                missing.append(f"{path.rsplit('/', 1)[-1]} [{name}] {message.findtext('source')!r}")
if missing:
    print("Texts without a translation (run scripts/update-translations.sh and translate them):")
    print("\n".join(missing))
    sys.exit(1)
print(f"{len(sys.argv) - 1} catalogue(s) complete")
PY
