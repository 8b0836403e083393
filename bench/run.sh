#!/usr/bin/env bash
# Builds and runs the benchmarks: the panel beside a bare Qt program (by
# default and without OpenGL integration) under a private Xvfb, then the
# panel's in-process hot paths. LANTREL_BUILD picks another build (build-qt6).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/setup.sh"
lantrel_install_missing xvfb xauth xdotool
if [ -z "${LANTREL_BUILD:-}" ]; then
    lantrel_setup
    build="$lantrel_build"
else
    build="$LANTREL_BUILD"
    cmake --build "$build" --parallel "$(nproc)" --target lantrel bare linkbench panelbench
fi
# -noreset: as on a desktop, where other clients keep the server up; without
# it Xvfb resets whenever its last client leaves, and the next one waits.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
    "$build/bin/linkbench" "$build/bin/lantrel" "$build/bin/bare" "${ROUNDS:-7}" "${STARTS:-5}"
# In a network namespace of its own: the X-Plane link listens for X-Plane's
# beacon on the network.
QT_QPA_PLATFORM=offscreen sh "$(dirname "$0")/../tests/with-netns.sh" "$build/bin/panelbench" "${PRESSES:-5000}" 2>/dev/null
