#!/usr/bin/env bash
# Installs what is missing (as root; otherwise names the packages and stops), builds the game, the
# setup tool and the data folder into build/ (no sanitizer) and starts the game with build/Bin as
# its working folder.
#   ./play.sh             the game, in the mode the setup tool saved (a window of 800x600 at first)
#   ./play.sh --windowed  the game in a window, whatever the saved mode
#   ./play.sh --setup     the setup tool: display mode, sound, joystick; saved for the next start
set -euo pipefail
cd "$(dirname "$0")"

program=game args=()
case "${1:-}" in
  "") ;;
  --windowed) args=(-windowed) ;;
  --setup) program=setup ;;
  *) echo "usage: ./play.sh [--windowed | --setup]" >&2; exit 2 ;;
esac

source Tools/packages.sh
zd_install_missing play.sh || exit 1

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZD_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target game setup
cd build/Bin
exec "./$program" "${args[@]}"
