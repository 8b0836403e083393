#!/bin/sh
# Runs a command in a network namespace of its own: loopback only, which
# also carries multicast (X-Plane's beacon), so nothing the command sends
# leaves this computer and nothing of another test's reaches it (a new one
# even inside another). Needs root, as CI has; without it the command runs
# with LANTREL_NO_NETNS set and skips.
set -u
if ! unshare --net true 2>/dev/null; then
    LANTREL_NO_NETNS=1 exec "$@"
fi
exec unshare --net sh -c '
    ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 || exit 1
    exec "$@"' - "$@"
