#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for
# LANTREL_FUZZ_SECONDS (60 by default) from the committed seed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
lantrel_install_missing "${lantrel_build_packages[@]}" clang libclang-rt-14-dev
cmake -S "$lantrel_root" -B "$lantrel_root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLANTREL_FUZZ=ON -DBUILD_TESTING=ON \
    -DLANTREL_FUZZ_SECONDS="${LANTREL_FUZZ_SECONDS:-60}"
cmake --build "$lantrel_root/build-fuzz" --parallel "$(nproc)" --target fuzz_framing fuzz_messages
cd "$lantrel_root/build-fuzz"
ctest --output-on-failure -R '^fuzz_' 
