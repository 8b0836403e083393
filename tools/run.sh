#!/usr/bin/env bash
# Installs what is missing, builds, and starts the panel.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_setup

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting the panel on Qt's offscreen platform." \
         "It is invisible, but the link on 127.0.0.1:10300 works."
    export QT_QPA_PLATFORM=offscreen
fi
exec "$lantrel_build/app/lantrel" "$@"
