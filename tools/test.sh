#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the whole suite on a plain build (build/),
#   2. the same suite built with Qt 6 (build-qt6/),
#   3. the Debian package (build-package/), checked by lintian and the desktop
#      validators and run unpacked from a temporary root,
#   4. the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/), with a leak check of the panel while scripts come and go,
#   5. each fuzzer for LANTREL_FUZZ_SECONDS (60 by default) (build-fuzz/).
# With --quick, only the first.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/setup.sh"
test_packages=(xvfb xauth xdotool x11-utils openbox pulseaudio pulseaudio-utils lua5.1 lua5.4 lua-socket locales
    weston qtwayland5 x11-apps x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy strace luajit lua5.2 lua5.3)
qt6_packages=(qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-wayland)

lantrel_install_missing "${test_packages[@]}"
lantrel_setup
echo "== plain build"
(cd "$lantrel_build" && ctest --output-on-failure --timeout 600)
[ "${1:-}" = "--quick" ] && exit 0

echo "== the same suite with Qt 6"
lantrel_install_missing "${qt6_packages[@]}"
cmake -S "$lantrel_root" -B "$lantrel_root/build-qt6" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=6
cmake --build "$lantrel_root/build-qt6" --parallel "$(nproc)"
(cd "$lantrel_root/build-qt6" && ctest --output-on-failure --timeout 600)

echo "== the Debian package"
bash "$here/package-check.sh"

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$lantrel_root" -B "$lantrel_root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTREL_SANITIZE=ON \
    -DBUILD_TESTING=ON
cmake --build "$lantrel_root/build-asan" --parallel "$(nproc)"
# Leaks are checked by the noleaks test, on the panel itself; the test
# programs' own exits would report the platform plugins' allocations.
(cd "$lantrel_root/build-asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 900)

echo "== fuzzers"
bash "$here/fuzz.sh"
