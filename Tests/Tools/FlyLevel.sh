#!/bin/sh
# FlyLevel.sh BIN_DIR DATA_DIR MAP OUT_DIR
# Starts the game straight into MAP on the assembled data, on the display in DISPLAY, lets it fly
# for two seconds of game time, saves a screenshot, quits with F10 and fails on any log line of a file or a
# script function the level asked for and did not get.
set -u
. "$(dirname "$0")/MissingData.sh"
bin=$1 data=$2 map=$3 out=$4
fail() { echo "FlyLevel: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
for tool in xdotool import; do
    command -v $tool >/dev/null 2>&1 || { echo "FlyLevel: $tool is missing (test.sh installs it)"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "FlyLevel: no display"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Bin" "$out"
cp -r "$data" "$work/Data"
sed -i "s/map(\"[A-Za-z0-9]*\")/map(\"$map\")/" "$work/Data/Cfg/game.scr"
grep -q "map(\"$map\")" "$work/Data/Cfg/game.scr" || fail "cannot point the start map at $map"
log="$work/Bin/game.dbg"

start_game
wait_loaded
game_sleep 2
shot "$map"
press F10
finish_run F10 "$out/$map.dbg"
bad=$(missing_data "$log")
[ -z "$bad" ] || fail "the level asked for what is not there:
$bad"
echo "FlyLevel: $map loaded, flew and quit cleanly"
