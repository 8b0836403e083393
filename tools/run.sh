#!/usr/bin/env bash
# Installs what is missing, builds the panel (and only what it needs), and
# starts it. Arguments go to the panel, e.g. --port 10301.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_setup lantrel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting the panel on Qt's offscreen platform." \
         "It is invisible, but the link on 127.0.0.1 works."
    export QT_QPA_PLATFORM=offscreen
fi
exec "$lantrel_build/bin/lantrel" "$@"
