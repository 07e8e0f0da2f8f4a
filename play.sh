#!/usr/bin/env bash
# Builds the game and its data folder and starts it (build/Bin as its working folder).
# A fresh machine runs ./test.sh once first: it installs the packages the build needs.
set -euo pipefail
cd "$(dirname "$0")"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target game
cd build/Bin
exec ./game
