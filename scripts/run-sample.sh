#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job on the
# bundled sample archive. Output goes to ./output (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
dir=$(./scripts/build.sh | tail -n 1)
out=${1:-output}
mkdir -p "$out"
"$dir/Converter/wendlore" -version
rc=0
"$dir/Converter/wendlore" root "$out/" -olm samples/sample.olm -c EML \
  -log "$out/run.log" -verbosity detail || rc=$?
cat "$out/run.log"
echo "wendlore exited with $rc (log: $out/run.log)"
exit "$rc"
