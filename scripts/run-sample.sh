#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job: the
# bundled demo archive converted to EML files (contacts to vCards) in
# ./output (or the folder given). Prints where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
dir=$(./scripts/build.sh | tail -n 1)
out=${1:-output}
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$dir/App/wendlore" -version
rc=0
"$dir/App/wendlore" root "$out/" -olm samples/demo.olm -c EML \
  -log "$out/run.log" -verbosity detail || rc=$?
echo
echo "Converted files in $out:"
(cd "$out" && find . -type f ! -name run.log | sed 's|^\./|  |' | sort)
echo "Log of the run: $out/run.log"
echo "wendlore exited with $rc"
exit "$rc"
