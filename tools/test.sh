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
# With --quick, only the first.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/setup.sh"
test_packages=(xvfb xauth xdotool x11-utils openbox pulseaudio pulseaudio-utils lua5.1 lua5.4 lua-socket locales
    weston qtwayland5 x11-apps x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy strace luajit lua5.2 lua5.3
    iproute2)
qt6_packages=(qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-wayland)
jobs=$(nproc)
stage() { echo "== $1 ($(date +%T))"; }

stage "installing what is missing"
lantrel_install_missing "${test_packages[@]}" "${qt6_packages[@]}" clang libclang-rt-14-dev \
    lintian desktop-file-utils appstream dpkg-dev file
stage "plain build"
lantrel_setup
(cd "$lantrel_build" && ctest --output-on-failure --timeout 600 -j "$jobs")
[ "${1:-}" = "--quick" ] && exit 0

stage "the same suite with Qt 6"
cmake -S "$lantrel_root" -B "$lantrel_root/build-qt6" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=6
cmake --build "$lantrel_root/build-qt6" --parallel "$jobs"
(cd "$lantrel_root/build-qt6" && ctest --output-on-failure --timeout 600 -j "$jobs")

stage "the Debian package"
LANTREL_PACKAGE_BUILD="$lantrel_build" bash "$here/package-check.sh"

stage "under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers"
LANTREL_FUZZ_BUILD="$lantrel_root/build-asan" bash "$here/fuzz.sh" --configure-only
cmake --build "$lantrel_root/build-asan" --parallel "$jobs"
# Leaks are checked by the noleaks test, on the panel itself; the test
# programs' own exits would report the platform plugins' allocations.
(cd "$lantrel_root/build-asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 900 -j "$jobs" -E '^fuzz_')
stage "fuzzers"
(cd "$lantrel_root/build-asan" && ctest --output-on-failure -j 2 -R '^fuzz_')
stage "done"
