#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite: in build/ (the build that ships, no
# sanitizer; the runtime suite under valgrind memcheck, one process per test) and in build-san/ (clang: UBSan on
# every suite, ASan too on the suites that make no script words, and a short run of each fuzz target).
set -euo pipefail
cd "$(dirname "$0")"

source Tools/packages.sh
zd_install_missing test.sh || exit 1

# The lexer's locale test needs a locale whose decimal point is a comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  if [ "$(id -u)" = 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "test.sh: no de_DE.UTF-8 locale and making one needs root: compiler.Lexer.FloatsIgnoreTheLocale will skip" >&2
  fi
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build -j "$(nproc)"

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  # A display number no other server holds: runs side by side must not share (and end) one.
  n=97
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export DISPLAY=:$n
  # -noreset: a server that resets when its last client leaves refuses the client that connects meanwhile
  # (a test starting as another ends fails to open the display or make its GL context current).
  Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
export ALSOFT_DRIVERS=null
# Start-up errors of the renderer are logged, not shown in a box nobody can close.
export ZD_NO_MSGBOX=1

# The sanitizer tree.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DZD_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
cmake --build build-san -j "$(nproc)"

status=0
for src in Fuzz/*.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  corpus=$(mktemp -d)
  [ -d "Fuzz/corpus/$name" ] && cp -r "Fuzz/corpus/$name/." "$corpus/"
  if ASAN_OPTIONS=detect_leaks=0 "build-san/Bin/$name" -max_total_time="${FUZZ_SECONDS:-4}" -rss_limit_mb=2048 \
       "$corpus" >"build-san/$name.log" 2>&1; then
    echo "fuzz smoke $name: ok"
  else
    echo "fuzz smoke $name: FAILED"; tail -40 "build-san/$name.log"; status=1
  fi
  rm -rf "$corpus"
done

# Sound: the streaming workers under ThreadSanitizer, in a tree of their own that builds only the sound suite.
# The suite makes no script words, so TSan's high heap does no harm.
if [ -d Tests/Sound ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build build-tsan --target sound_tests -j "$(nproc)"
  if TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/Tests/Sound/tsan.supp" build-tsan/Bin/sound_tests >build-tsan/sound.log 2>&1; then
    echo "tsan sound: ok"
  else
    echo "tsan sound: FAILED"; tail -60 build-tsan/sound.log; status=1
  fi
fi

for tree in build-san build; do
  echo "test.sh: ctest in $tree"
  # Every test sets its own TIMEOUT; --timeout only bounds one that would come without.
  ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" --timeout 1800 || status=1
done
exit "$status"
