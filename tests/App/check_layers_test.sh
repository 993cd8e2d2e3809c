#!/usr/bin/env bash
# The layer check on a small tree of its own: every include that points up
# the layers is listed and fails the check, and nothing else is.
# Usage: check_layers_test.sh <scripts/check-layers.py>
set -euo pipefail
check=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/check-layers.XXXXXX")
trap 'rm -rf "$tree"' EXIT

# file | its include | listed (1) or not (0)
cases='Platform/Pdf/Doc.h|#include "Converter/Core/TxPDF.h"|1
Converter/Core/Prop.h|#include <Report/Layout.h>|1
Report/Source.cpp|  #  include "ui/Main/Window.h"|1
ui/Main/Window.cpp|#include "App/Startup.h"|1
Common/Deep/Nested/Util.cpp|#include "Platform/Zip/Zip.h"|1
Common/Types.h|#include "Common/TObject.h"|0
Converter/Mail/Task.cpp|#include "Platform/Pdf/Doc.h"|0
ui/Main/Main.cpp|#include "Report/Source.h"|0
App/Main.cpp|#include "ui/Main/Window.h"|0
Report/Local.cpp|#include "Local.h"|0
Converter/Html.cpp|#include <QString>|0
Platform/Notes.txt|#include "ui/Main/Window.h"|0
tests/App/Test.cpp|#include "App/Startup.h"|0
tools/Gen.cpp|#include "ui/Main/Window.h"|0'

want=0
while IFS='|' read -r file line listed; do
  mkdir -p "$tree/$(dirname "$file")"
  printf '// %s\n%s\n' "$file" "$line" >>"$tree/$file"
  want=$((want + listed))
done <<<"$cases"

# A clean tree passes before any offender is in it.
clean=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-clean.XXXXXX")
mkdir -p "$clean/App" && echo '#include "ui/Main/Window.h"' >"$clean/App/Main.cpp"
python3 "$check" "$clean" >/dev/null || { echo "a clean tree failed the check" >&2; rm -rf "$clean"; exit 1; }
rm -rf "$clean"

rc=0
out=$(python3 "$check" "$tree" 2>/dev/null) || rc=$?
[ "$rc" -eq 1 ] || { echo "the check exited with $rc, not 1" >&2; exit 1; }
fail=0
while IFS='|' read -r file line listed; do
  if grep -qF "$file:2: $(echo "$line" | sed 's/^ *//')" <<<"$out"; then got=1; else got=0; fi
  if [ "$got" != "$listed" ]; then
    echo "$file ($line): listed $got, expected $listed" >&2
    fail=1
  fi
done <<<"$cases"
[ "$(wc -l <<<"$out")" -eq "$want" ] || { echo "listed $(wc -l <<<"$out") lines, expected $want:" >&2; echo "$out" >&2; fail=1; }
exit "$fail"
