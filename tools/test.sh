#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_cmake_options=()
lantrel_setup xvfb xauth xdotool x11-utils openbox pulseaudio pulseaudio-utils lua5.1 lua5.4 lua-socket

cd "$lantrel_build"
ctest --output-on-failure --timeout 600
