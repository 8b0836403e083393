#!/usr/bin/env bash
# Installs what is missing, builds a release in build-package/ and makes the
# Debian package. Its path is the last line printed; install it with
#   sudo apt install ./<that path>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_install_missing "${lantrel_build_packages[@]}" dpkg-dev file >&2
# LANTREL_PACKAGE_BUILD names a release build to package as it is (the test
# command's plain build) instead of building one.
build="${LANTREL_PACKAGE_BUILD:-$lantrel_root/build-package}"
if [ -z "${LANTREL_PACKAGE_BUILD:-}" ]; then
    lantrel_configure "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
fi
cmake -S "$lantrel_root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build "$build" --parallel "$(nproc)" >&2
rm -f "$build"/lantrel_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/lantrel_*.deb
