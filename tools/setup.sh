# Shared by the README's commands: installs the Debian packages that are
# missing, and configures and builds the project in build/ (incrementally).
# Usage: source tools/setup.sh; lantrel_setup [target...]

lantrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lantrel_build="$lantrel_root/build"

lantrel_build_packages=(cmake ninja-build g++ qtbase5-dev qtmultimedia5-dev libqt5multimedia5-plugins libqt5x11extras5-dev
    libxcb1-dev libxkbcommon-dev libsdl2-dev ccache)
# What tools/windows.sh builds the Windows installer with.
lantrel_windows_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev make perl python3 cmake
    ninja-build nsis)
# What the tests run besides the build: X and Wayland servers, window
# managers, every Lua that hosts the module, and the tools they drive.
lantrel_test_packages=(xvfb xauth xdotool x11-utils openbox pulseaudio pulseaudio-utils lua5.1 lua5.4 lua-socket
    locales weston qtwayland5 x11-apps x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy strace luajit
    lua5.2 lua5.3 iproute2 xfwm4 wmctrl twm mutter kwin-x11 fluxbox icewm dbus flightgear nodejs)

# node-simconnect, the independent SimConnect client that proves the
# tests' SimConnect stand-in: from npm, once, into this machine's cache
# (where the tests' build looks for it).
lantrel_install_node_simconnect() {
    local prefix="${XDG_CACHE_HOME:-$HOME/.cache}/lantrel/node"
    [ -f "$prefix/node_modules/node-simconnect/package.json" ] && return 0
    command -v npm >/dev/null 2>&1 || lantrel_install_missing npm || return 1
    npm install --prefix "$prefix" --no-audit --no-fund --no-save node-simconnect@4.2.0
}

lantrel_install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
            apt=(sudo "${apt[@]}")
        else
            echo "Cannot install packages without root or sudo. Please run, as root:" >&2
            echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
            return 1
        fi
    fi
    "${apt[@]}" update -q && "${apt[@]}" install -y -q "${missing[@]}"
}

# Configures a build tree: a new one with Ninja, which starts and checks a
# build faster than Make, and as a unity build, which reads the Qt headers
# once for each target rather than once for each file (a fresh build takes
# about a third less). A tree made earlier keeps what it has; a tree you
# edit in often builds faster file by file: -DCMAKE_UNITY_BUILD=OFF.
# Compiled through ccache, in this machine's cache, with the paths below the
# checkout taken as relative ones: a fresh clone elsewhere (as CI makes one
# for every run) finds what an earlier clone compiled. Without the tests'
# precompiled header, which ccache cannot take from one clone to the next
# (the header's compiled form names the clone), so the tests are found too.
# Measured on 15 cores, the plain tree with its tests, in fresh clones: with
# the precompiled header, 45 s into an empty cache and 23 s from another
# clone's (47 compilations could not be cached); without it, and with no
# path of the clone's compiled in (CMakeLists.txt, tests/CMakeLists.txt),
# 43 s and 9 s (110 of 112 compilations found).
# Usage: lantrel_configure <tree> [cmake options...]
lantrel_configure() {
    local tree=$1 new_tree=(-G Ninja -DCMAKE_UNITY_BUILD=ON)
    shift
    if command -v ccache >/dev/null 2>&1; then
        new_tree+=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/lantrel/ccache;CCACHE_BASEDIR=$lantrel_root;CCACHE_NOHASHDIR=1;CCACHE_MAXSIZE=3G;ccache"
            -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
    fi
    [ -f "$tree/CMakeCache.txt" ] && new_tree=()
    cmake -S "$lantrel_root" -B "$tree" "${new_tree[@]}" "$@"
}

# Configures and builds build/ without installing anything: the given
# targets, or everything. A new tree leaves the tests out, whose tools only
# the test command installs; LANTREL_BUILD_TESTING=ON|OFF says otherwise.
lantrel_build_tree() {
    local targets=() testing=()
    [ $# -gt 0 ] && targets=(--target "$@")
    if [ -n "${LANTREL_BUILD_TESTING:-}" ]; then
        testing=(-DBUILD_TESTING="$LANTREL_BUILD_TESTING")
    elif [ ! -f "$lantrel_build/CMakeCache.txt" ]; then
        testing=(-DBUILD_TESTING=OFF)
    fi
    # Installed under /usr, as the Debian package made from this build is.
    lantrel_configure "$lantrel_build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${testing[@]}" \
        && cmake --build "$lantrel_build" --parallel "$(nproc)" "${targets[@]}"
}

# Installs what the build needs, then builds the given targets, or everything.
lantrel_setup() {
    lantrel_install_missing "${lantrel_build_packages[@]}" || return 1
    lantrel_build_tree "$@"
}
