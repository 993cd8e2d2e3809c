#!/usr/bin/env bash
# Installs what is missing, checks that every include points down the
# layers, builds and runs every test.
# Usage: scripts/test.sh [--sanitize] [ctest arguments, e.g. -L Common]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# Before the build: an include that points up fails at once, listed.
./scripts/check-layers.py
mode=()
if [ "${1:-}" = "--sanitize" ]; then mode=(--sanitize); shift; fi
# The build's own output goes on to standard error, so that a failing
# build says why; its last line names the build folder.
dir=$(./scripts/build.sh "${mode[@]}" | tee /dev/stderr | tail -n 1)

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Under the sanitizers: system libraries' own lasting allocations are not leaks of ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# The browser engine deletes some of its objects through another type.
export ASAN_OPTIONS=${ASAN_OPTIONS:-new_delete_type_mismatch=0}
jobs=$(nproc 2>/dev/null || echo 2)
cd "$dir"
ctest --output-on-failure -j "$jobs" "$@"
