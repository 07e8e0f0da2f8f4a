# The Debian packages the build, the game and the tests need: sourced by test.sh and play.sh.
# zd_install_missing NAME installs the missing ones (as root) or names them and fails.
ZD_PACKAGES=(g++ cmake ninja-build bison ccache libgtest-dev libgmock-dev libbenchmark-dev clang
             libclang-rt-14-dev libsdl2-dev libgl-dev libepoxy-dev libgl1-mesa-dri libglx-mesa0 libopenal-dev libstb-dev
             libgtk-3-dev libfreetype-dev fonts-dejavu-core xvfb xauth x11-utils xdotool imagemagick valgrind zlib1g-dev
             lua5.4 file locales)

zd_install_missing() {
  local missing=() p
  for p in "${ZD_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "$1: these packages are missing and installing them needs root: ${missing[*]}" >&2
    echo "$1: run as root, or: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "$1: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
