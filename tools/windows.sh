#!/usr/bin/env bash
# Builds Lantrel for 64-bit Windows on Debian, with the MinGW-w64 cross
# compilers and the very Qt that Debian ships, built from Debian's sources.
#
#   bash tools/windows.sh            # Qt for Windows (first time only), then the panel
#   bash tools/windows.sh --qt-only  # only Qt for Windows, into its cache
#
# Qt for Windows is built once into a cache outside the checkout
# (LANTREL_WINDOWS_QT, by default ~/.cache/lantrel/qt-<version>-mingw64):
# about half an hour on two cores. It holds only what the panel uses.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/setup.sh"

windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev make perl python3 cmake ninja-build)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/lantrel"
jobs=$(nproc)

# Debian's source packages need a deb-src entry. It is made from the
# system's own Debian entry, changing only its type, so it names the same
# mirrors and suites as the binary packages come from.
lantrel_enable_sources() {
    local entry=/etc/apt/sources.list.d/lantrel-deb-src.sources
    if grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
        return 0
    fi
    local system=/etc/apt/sources.list.d/debian.sources
    if [ ! -f "$system" ]; then
        echo "No $system to make a deb-src entry from: add one for Debian's sources by hand." >&2
        return 1
    fi
    sed 's/^Types: deb$/Types: deb-src/' "$system" > "$entry"
    env DEBIAN_FRONTEND=noninteractive apt-get update -q
}

# Unpacks a Debian source package into a fresh folder and prints the folder.
lantrel_source() {
    local package=$1 into=$2
    rm -rf "$into" && mkdir -p "$into"
    (cd "$into" && apt-get source -q "$package" >&2)
    find "$into" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

qt_version=""
lantrel_windows_qt_prefix() {
    echo "${LANTREL_WINDOWS_QT:-$cache/qt-${qt_version:-5.15}-mingw64}"
}

lantrel_windows_qt() {
    local prefix
    prefix=$(lantrel_windows_qt_prefix)
    if [ -f "$prefix/.complete" ]; then
        echo "Qt for Windows: $prefix"
        return 0
    fi
    local work="$cache/qt-work"
    local base multimedia
    base=$(lantrel_source qtbase-opensource-src "$work/qtbase")
    multimedia=$(lantrel_source qtmultimedia-opensource-src "$work/qtmultimedia")

    # Debian's tarball leaves out the Wintab header, which only tablet
    # events need (-no-feature-tabletevent): a pen still reaches the panel,
    # as the mouse that Windows makes of it.
    mkdir -p "$work/qtbase-build"
    (cd "$work/qtbase-build" && "$base/configure" -opensource -confirm-license -prefix "$prefix" \
        -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -release -shared -strip -nomake examples -nomake tests \
        -no-opengl -no-angle -no-direct2d -no-vulkan -no-dbus -no-icu -no-openssl \
        -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-freetype -no-gif -no-libjpeg \
        -no-feature-sql -no-feature-xml -no-feature-testlib -no-feature-concurrent \
        -no-feature-printer -no-feature-bearermanagement -no-feature-tabletevent)
    make -C "$work/qtbase-build" -j "$jobs"
    make -C "$work/qtbase-build" install

    # Qt Multimedia: only the library and the Windows audio back-end, which
    # is what QSoundEffect plays through.
    mkdir -p "$work/qtmultimedia-build"
    (cd "$work/qtmultimedia-build" && "$prefix/bin/qmake" "$multimedia" -- -no-wmf -no-directshow -no-evr -no-gstreamer)
    make -C "$work/qtmultimedia-build" -j "$jobs" sub-src-qmake_all
    make -C "$work/qtmultimedia-build/src/multimedia" -j "$jobs" install
    make -C "$work/qtmultimedia-build/src/plugins" qmake_all
    make -C "$work/qtmultimedia-build/src/plugins/windowsaudio" -j "$jobs" install
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "Qt for Windows: $prefix"
}

lantrel_install_missing "${windows_packages[@]}"
lantrel_enable_sources
qt_version=$(apt-cache showsrc qtbase-opensource-src | sed -n 's/^Version: \([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
lantrel_windows_qt
[ "${1:-}" = "--qt-only" ] && exit 0
