#!/usr/bin/env bash
# Builds Lantrel for 64-bit Windows on Debian, with the MinGW-w64 cross
# compilers and the very Qt that Debian ships, built from Debian's sources,
# and makes its installer with NSIS. The installer's path is the last line.
#
#   bash tools/windows.sh            # Qt for Windows (first time only), the panel, the installer
#   bash tools/windows.sh --qt-only  # only Qt for Windows, into its cache
#
# Qt for Windows is built once into a cache outside the checkout
# (LANTREL_WINDOWS_QT, by default ~/.cache/lantrel/qt-<version>-mingw64):
# about half an hour on two cores. It holds only what the panel uses. The
# panel is built in build-windows/ (LANTREL_WINDOWS_BUILD).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/setup.sh"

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

lantrel_install_missing "${lantrel_windows_packages[@]}"
lantrel_enable_sources
qt_version=$(apt-cache showsrc qtbase-opensource-src | sed -n 's/^Version: \([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
lantrel_windows_qt
[ "${1:-}" = "--qt-only" ] && exit 0

qt=$(lantrel_windows_qt_prefix)
build="${LANTREL_WINDOWS_BUILD:-$lantrel_root/build-windows}"
LANTREL_WINDOWS_QT="$qt" lantrel_configure "$build" -DCMAKE_TOOLCHAIN_FILE="$here/windows/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_PREFIX_PATH="$qt" >&2
cmake --build "$build" --parallel "$jobs" >&2

# What windeployqt would lay out beside the program: the Qt libraries it
# and the click's module load, the plugins Qt loads for them (the windows
# platform, its style, the icon format, the audio back-end), and the MinGW
# runtime they all link.
deploy="$build/deploy"
rm -rf "$deploy"
mkdir -p "$deploy"/{platforms,styles,imageformats,audio,simulator}
cp "$build/bin/lantrel.exe" "$build/bin/lantrel-click.dll" "$deploy/"
for library in Qt5Core Qt5Gui Qt5Widgets Qt5Network Qt5Multimedia; do
    cp "$qt/bin/$library.dll" "$deploy/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp "$qt/plugins/imageformats/qico.dll" "$deploy/imageformats/"
cp "$qt/plugins/audio/qtaudio_windows.dll" "$deploy/audio/"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
cp "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$deploy/"
x86_64-w64-mingw32-strip --strip-unneeded "$deploy"/*.dll "$deploy"/lantrel.exe
cp "$lantrel_root/lua/lantrel.lua" "$lantrel_root/resources/windows/README-simulator.txt" "$deploy/simulator/"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$build/Lantrel-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DOUTFILE="$installer" "$here/windows/lantrel.nsi" >&2
echo "$installer"
