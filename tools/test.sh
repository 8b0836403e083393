#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the whole suite on a plain build (build/),
#   2. the same suite built with Qt 6 (build-qt6/),
#   3. the Debian package, made from the plain build, checked by lintian and
#      the desktop validators and run unpacked from a temporary root,
#   4. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
#      built by clang with libFuzzer's instrumentation (build-asan/), with a
#      leak check of the panel while scripts come and go,
#   5. both fuzzers from that same build, side by side, for
#      LANTREL_FUZZ_SECONDS each (60 by default).
# Tests run side by side (ctest -j): each has its own port and folders.
# A suite mostly waits (on X, sockets, processes), so the next tree builds
# meanwhile at idle priority: it takes only the processor time the tests
# leave, and never delays them. With --quick, only the first.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/setup.sh"
test_packages=(xvfb xauth xdotool x11-utils openbox pulseaudio pulseaudio-utils lua5.1 lua5.4 lua-socket locales
    weston qtwayland5 x11-apps x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy strace luajit lua5.2 lua5.3
    iproute2)
qt6_packages=(qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-wayland)
jobs=$(nproc)
logs=$(mktemp -d)
# A failed stage ends the run: the trees still building in the background
# (each in a session of its own) go too. pkill finds nothing once a tree is
# done; under set -e that would end the trap, and the run, with status 1.
trap 'for pid in ${pid_qt6:-} ${pid_asan:-} ${pid_plain:-}; do pkill -s "$pid" 2>/dev/null || true; done; rm -rf "$logs"' EXIT
stage() { echo "== $1 ($(date +%T))"; }

# background <name> <command...>: runs the command at idle priority, its
# output kept for finish.
background() {
    local name=$1
    shift
    setsid chrt --idle 0 "$@" >"$logs/$name" 2>&1 &
    eval "pid_$name=$!"
}
# finish <name>: waits for a background command; shows its output if it failed.
finish() {
    local pid_var="pid_$1"
    if ! wait "${!pid_var}"; then
        cat "$logs/$1" >&2
        echo "$1 failed" >&2
        exit 1
    fi
    stage "$1 finished"
}
suite() { (cd "$1" && shift && ctest --output-on-failure -j "$jobs" "$@"); }

stage "installing what the build needs"
lantrel_install_missing "${lantrel_build_packages[@]}"
stage "plain build, while the rest is installed"
setsid bash -c 'source "$1"; lantrel_build_tree' - "$here/setup.sh" >"$logs/plain" 2>&1 &
pid_plain=$!
lantrel_install_missing "${test_packages[@]}" "${qt6_packages[@]}" clang libclang-rt-14-dev \
    lintian desktop-file-utils appstream dpkg-dev file
finish plain

if [ "${1:-}" = "--quick" ]; then
    stage "plain suite"
    suite "$lantrel_build" --timeout 600
    exit 0
fi

stage "plain suite; the Qt 6 tree builds meanwhile"
background qt6 bash -c 'source "$1"; lantrel_configure "$2" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=6 \
    && cmake --build "$2" --parallel "$3"' - "$here/setup.sh" "$lantrel_root/build-qt6" "$jobs"
suite "$lantrel_build" --timeout 600
finish qt6

stage "Qt 6 suite and the Debian package; the sanitizer tree builds meanwhile"
background asan bash -c 'LANTREL_FUZZ_BUILD="$1" bash "$2/fuzz.sh" --configure-only \
    && cmake --build "$1" --parallel "$3"' - "$lantrel_root/build-asan" "$here" "$jobs"
suite "$lantrel_root/build-qt6" --timeout 600
LANTREL_PACKAGE_BUILD="$lantrel_build" bash "$here/package-check.sh"
finish asan

stage "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
# Leaks are checked by the noleaks test, on the panel itself; the test
# programs' own exits would report the platform plugins' allocations.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 suite "$lantrel_root/build-asan" --timeout 900 -E '^fuzz_'
stage "fuzzers"
suite "$lantrel_root/build-asan" -R '^fuzz_' -j 2
stage "done"
