#!/usr/bin/env bash
# Builds Lantrel for 64-bit Windows on Debian, with the MinGW-w64 cross
# compilers and the very Qt that Debian ships, built from Debian's sources,
# and makes its installer with NSIS. The installer's path is the last line.
#
#   bash tools/windows.sh            # Qt for Windows (first time only), the panel, the installer
#   bash tools/windows.sh --qt-only  # only Qt and SDL 2 for Windows, into their cache
#
# It also builds, once, Lua 5.1 and LuaSocket for Windows into the same
# cache, and puts them in build-windows/lua/: the tests run the Lua module
# with them under Wine.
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

# SDL 2 for Windows, from Debian's own source (the version Debian ships),
# for the game controllers' module: built once into the cache, a couple of
# minutes on two cores.
lantrel_windows_sdl() {
    local version prefix work source
    version=$(apt-cache showsrc libsdl2 | sed -n 's/^Version: \([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
    prefix="$cache/sdl-$version-mingw64"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    work="$cache/sdl-work"
    rm -rf "$prefix"
    source=$(lantrel_source libsdl2 "$work/source")
    cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/windows/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
        -DSDL_TEST=OFF >&2
    cmake --build "$work/build" --parallel "$jobs" >&2
    cmake --install "$work/build" >&2
    x86_64-w64-mingw32-strip --strip-unneeded "$prefix/bin/SDL2.dll"
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "$prefix"
}

# Lua 5.1 and LuaSocket for Windows, as a simulator carries them: only for
# the tests, which run the module under Wine against the Windows panel.
# A handful of C files each, compiled as their own makefiles' mingw targets
# would (which do not cross-compile): lua51.dll, lua.exe, socket/core.dll.
lantrel_windows_lua() {
    local prefix="$cache/lua-5.1-luasocket-mingw64"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    local work="$cache/lua-work" cc=x86_64-w64-mingw32-gcc-posix
    rm -rf "$work" "$prefix" && mkdir -p "$work" "$prefix/socket"
    # Only the upstream tarballs: their Debian packaging builds for Debian.
    (cd "$work" && apt-get source -q --tar-only lua5.1 luasocket >&2 && for tarball in *.orig.tar.gz; do
        tar xzf "$tarball"
    done)
    local lua socket
    lua=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'lua-5.1*')/src
    socket=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'luasocket-*')/src
    $cc -O2 -s -shared -DLUA_BUILD_AS_DLL -o "$prefix/lua51.dll" -Wl,--out-implib,"$work/liblua51.dll.a" \
        $(ls "$lua"/*.c | grep -vE '/(lua|luac|print)\.c$')
    $cc -O2 -s -o "$prefix/lua.exe" "$lua/lua.c" -L"$work" -llua51
    $cc -O2 -s -shared -D_WIN32_WINNT=0x0601 -DLUASOCKET_API='__declspec(dllexport)' -I"$lua" \
        -o "$prefix/socket/core.dll" "$socket"/{luasocket,timeout,buffer,io,auxiliar,compat,options,inet,except}.c \
        "$socket"/{select,tcp,udp,wsocket}.c -L"$work" -llua51 -lws2_32
    cp "$socket/socket.lua" "$socket/ltn12.lua" "$prefix/"
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "$prefix"
}

lantrel_install_missing "${lantrel_windows_packages[@]}"
lantrel_enable_sources
qt_version=$(apt-cache showsrc qtbase-opensource-src | sed -n 's/^Version: \([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
lantrel_windows_qt
sdl=$(lantrel_windows_sdl)
[ "${1:-}" = "--qt-only" ] && exit 0

qt=$(lantrel_windows_qt_prefix)
build="${LANTREL_WINDOWS_BUILD:-$lantrel_root/build-windows}"
LANTREL_WINDOWS_QT="$qt" LANTREL_WINDOWS_SDL="$sdl" lantrel_configure "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/windows/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_PREFIX_PATH="$qt;$sdl" >&2
cmake --build "$build" --parallel "$jobs" >&2

# What windeployqt would lay out beside the program: the Qt libraries it
# and the click's module load, the plugins Qt loads for them (the windows
# platform, its style, the icon format, the audio back-end), and the MinGW
# runtime they all link.
deploy="$build/deploy"
rm -rf "$deploy"
mkdir -p "$deploy"/{platforms,styles,imageformats,audio,simulator}
cp "$build/bin/lantrel.exe" "$build/bin/lantrel-click.dll" "$build/bin/lantrel-controllers.dll" "$sdl/bin/SDL2.dll" \
    "$deploy/"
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
cp "$lantrel_root/lua/lantrel.lua" "$lantrel_root/lua/hookups/lantrel-xplane.lua" "$lantrel_root/lua/hookups/lantrel-dcs.lua" \
    "$lantrel_root/resources/windows/README-simulator.txt" "$lantrel_root/lua/README.md" "$deploy/simulator/"

# The simulator's Lua, and the controllers' probe, beside the installer,
# for the tests.
rm -rf "$build/lua"
cp -r "$(lantrel_windows_lua)" "$build/lua"
rm -f "$build/lua/.complete"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$build/Lantrel-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DOUTFILE="$installer" "$here/windows/lantrel.nsi" >&2

# The same files in a zip, for pilots who keep their tools in one folder:
# unpacked anywhere, lantrel.exe runs from there, its settings in the
# registry as an installed one's.
portable="$build/Lantrel-$version-portable.zip"
rm -rf "$build/portable" "$portable"
mkdir -p "$build/portable"
cp -r "$deploy" "$build/portable/Lantrel-$version"
(cd "$build/portable" && cmake -E tar cf "$portable" --format=zip "Lantrel-$version")
echo "$installer"
