#!/bin/sh
# SkyShows.sh BIN_DIR DATA_DIR OUT_DIR MAP...
# Flies each map (FlyLevel.sh) and looks at its screenshot: the shipped levels start facing +z, so
# the sun with its halo stands up and to the right of the centre, and the gas giant up on the left.
# Offsets scale with the screen's height (the focal length does).
set -u
bin=$1 data=$2 out=$3
shift 3
here=$(dirname "$0")
command -v convert >/dev/null 2>&1 || { echo "SkyShows: convert is missing (test.sh installs it)"; exit 77; }
for map in "$@"; do
    sh "$here/FlyLevel.sh" "$bin" "$data" "$map" "$out" || exit $?
    shot="$out/$map.png"
    size=$(identify -format "%w %h" "$shot") || exit 1
    set -- $size
    w=$1 h=$2
    # mean of one channel over a 24-pixel box centred at (centre + dx*h, centre + dy*h)
    box() {
        x=$(awk "BEGIN { print int($w / 2 + $1 * $h - 12) }")
        y=$(awk "BEGIN { print int($h / 2 + $2 * $h - 12) }")
        convert "$shot" -crop "24x24+$x+$y" +repage -channel "$3" -separate -format "%[fx:mean]" info:
    }
    sun=$(box 0.367 -0.267 Gray) planetRed=$(box -0.47 -0.35 R) planetBlue=$(box -0.47 -0.35 B)
    dark=$(box 0.367 0.3 Gray)
    echo "SkyShows: $map sun $sun, planet red $planetRed blue $planetBlue, open sky $dark"
    awk "BEGIN { exit !($sun > 0.6 && $dark < 0.3) }" || { echo "SkyShows: $map shows no sun"; exit 1; }
    awk "BEGIN { exit !($planetRed > 0.4 && $planetRed > $planetBlue + 0.15) }" ||
        { echo "SkyShows: $map shows no planet"; exit 1; }
done
