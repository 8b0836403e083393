#!/usr/bin/env bash
# Builds the project with clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's instrumentation (in $LANTREL_FUZZ_BUILD, build-fuzz/ by
# default) and runs both fuzzers side by side for LANTREL_FUZZ_SECONDS (60 by
# default) from the committed seed corpus. --configure-only stops after
# configuring, for a caller that builds and runs more from the same tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_install_missing "${lantrel_build_packages[@]}" "${lantrel_test_packages[@]}" clang libclang-rt-14-dev
build="${LANTREL_FUZZ_BUILD:-$lantrel_root/build-fuzz}"
# Line tables are all the sanitizers' stack traces need, and far cheaper to
# build than full debug information.
lantrel_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_COMPILER=clang++ -DLANTREL_FUZZ=ON -DBUILD_TESTING=ON \
    -DLANTREL_FUZZ_SECONDS="${LANTREL_FUZZ_SECONDS:-60}"
[ "${1:-}" = "--configure-only" ] && exit 0
cmake --build "$build" --parallel "$(nproc)" --target fuzz_framing fuzz_messages
cd "$build"
ctest --output-on-failure -j 2 -R '^fuzz_'
