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
#      LANTREL_FUZZ_SECONDS each (60 by default),
#   6. the Windows build: its installer made by tools/windows.sh (which
#      builds Qt for Windows once, into a cache outside the checkout), then
#      installed and flown under Wine by the windows test.
# Tests run side by side (ctest -j): each has its own port and folders.
# Everything a test needs is installed before a tree with tests is
# configured, and a test that skips for want of a tool or a privilege
# fails here (LANTREL_STRICT_TESTS): each suite ends with one line that
# says how many tests it registered, passed and failed, and which test
# functions skipped, each for a limit of the platform.
# A suite mostly waits (on X, sockets, processes), so the next tree builds
# meanwhile at idle priority: it takes only the processor time the tests
# leave, and never delays them. With --quick, only the first.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/setup.sh"
qt6_packages=(qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins qt6-wayland)
# The Windows build's, and what runs and reads it here.
windows_packages=("${lantrel_windows_packages[@]}" wine wine64 python3-pefile)
jobs=$(nproc)
logs=$(mktemp -d)
export LANTREL_STRICT_TESTS=1
# A failed stage ends the run: the trees still building in the background
# (each in a session of its own) go too. pkill finds nothing once a tree is
# done; under set -e that would end the trap, and the run, with status 1.
trap 'for pid in ${pid_qt6:-} ${pid_asan:-} ${pid_plain:-} ${pid_windows:-}; do pkill -s "$pid" 2>/dev/null || true; done; rm -rf "$logs"' EXIT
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

# registered <tree> [ctest filters...]: the names of the tests a tree registers.
registered() {
    local tree=$1
    shift
    (cd "$tree" && ctest -N "$@") | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}

# suite <name> <tree> [ctest options...]: runs a tree's tests and ends with
# one line: registered, passed, failed, and the skipped test functions
# (Qt Test's SKIP lines, the Lua tests' "# skipped" lines).
suite() {
    local name=$1 tree=$2 status=0
    shift 2
    # In a network namespace of its own: the panels the tests start look
    # for simulators on the network (X-Plane's beacon), which must reach
    # no network but this one.
    (cd "$tree" && sh "$lantrel_root/tests/with-netns.sh" ctest --output-on-failure -j "$jobs" "$@") \
        | tee "$logs/$name.ctest" || status=$?
    local count passed failed skipped
    # Read before ctest -N, which writes a log of its own over this one.
    skipped=$(sed -n -e 's/^SKIP   : \([^(]*([^)]*)\).*/\1/p' -e 's/^# skipped: /lua: /p' \
        "$tree/Testing/Temporary/LastTest.log" | sort -u | paste -sd, - | sed 's/,/, /g')
    count=$(registered "$tree" "$@" | wc -l)
    failed=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of [0-9]*$/\1/p' "$logs/$name.ctest")
    failed=${failed:-$count}
    passed=$((count - failed))
    echo "== $name: $count registered, $passed passed, $failed failed, skipped: ${skipped:-none}"
    # A stage whose tree registers nothing tested nothing.
    if [ "$count" -eq 0 ]; then
        echo "== $name: no test is registered" >&2
        status=1
    fi
    return $status
}

# same_tests <tree> <tree> [extra pattern]: both trees register the same
# tests, apart from those of the second that match the pattern.
same_tests() {
    local difference
    difference=$(diff <(registered "$1") <(registered "$2" | grep -vE "${3:-^$}") || true)
    if [ -n "$difference" ]; then
        echo "$1 and $2 do not register the same tests:" >&2
        echo "$difference" >&2
        exit 1
    fi
}

stage "installing what the build needs"
lantrel_install_missing "${lantrel_build_packages[@]}"
stage "the program builds while what the tests need is installed"
background plain bash -c 'source "$1"; LANTREL_BUILD_TESTING=OFF lantrel_build_tree' - "$here/setup.sh"
lantrel_install_missing "${lantrel_test_packages[@]}" "${qt6_packages[@]}" "${windows_packages[@]}" clang \
    libclang-rt-14-dev lintian desktop-file-utils appstream dpkg-dev file
lantrel_install_node_simconnect
finish plain
stage "the tests build"
(source "$here/setup.sh" && LANTREL_BUILD_TESTING=ON lantrel_build_tree) >"$logs/tests" 2>&1 \
    || { cat "$logs/tests" >&2; echo "the tests' build failed" >&2; exit 1; }

if [ "${1:-}" = "--quick" ]; then
    stage "plain suite"
    suite "plain suite" "$lantrel_build" --timeout 600 -LE windows
    exit 0
fi

# The longest build by far the first time (Qt for Windows), so it starts
# first and takes what processor time the rest leaves.
background windows bash "$here/windows.sh"
stage "plain suite; the Qt 6 tree builds meanwhile"
background qt6 bash -c 'source "$1"; lantrel_configure "$2" -DCMAKE_BUILD_TYPE=Release -DQT_MAJOR_VERSION=6 \
    -DBUILD_TESTING=ON && cmake --build "$2" --parallel "$3"' - "$here/setup.sh" "$lantrel_root/build-qt6" "$jobs"
suite "plain suite" "$lantrel_build" --timeout 600 -LE windows
finish qt6
same_tests "$lantrel_build" "$lantrel_root/build-qt6"

stage "Qt 6 suite and the Debian package; the sanitizer tree builds meanwhile"
background asan bash -c 'LANTREL_FUZZ_BUILD="$1" bash "$2/fuzz.sh" --configure-only \
    && cmake --build "$1" --parallel "$3"' - "$lantrel_root/build-asan" "$here" "$jobs"
suite "Qt 6 suite" "$lantrel_root/build-qt6" --timeout 600 -LE windows
LANTREL_PACKAGE_BUILD="$lantrel_build" bash "$here/package-check.sh"
finish asan
same_tests "$lantrel_build" "$lantrel_root/build-asan" '^(noleaks|fuzz_.*)$'

stage "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
# Leaks are checked by the noleaks test, on the panel itself; the test
# programs' own exits would report the platform plugins' allocations.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 suite "sanitizer suite" "$lantrel_root/build-asan" \
    --timeout 900 -E '^fuzz_' -LE windows
stage "fuzzers"
suite "fuzzers" "$lantrel_root/build-asan" -R '^fuzz_' -j 2
finish windows
stage "the Windows build under Wine"
LANTREL_WINDOWS_INSTALLER=$(tail -n 1 "$logs/windows") suite "Windows suite" "$lantrel_build" -L windows
stage "done"
