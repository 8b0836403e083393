#!/usr/bin/env bash
# Builds and runs the benchmarks: the panel beside a bare Qt program, then the
# panel's in-process hot paths. Needs port 10300 free.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/setup.sh"
lantrel_setup
build="$lantrel_build"
"$build/bin/linkbench" "$build/bin/lantrel" "$build/bin/bare" "${STARTUP_RUNS:-15}"
"$build/bin/panelbench" "${PRESSES:-5000}" 2>/dev/null
