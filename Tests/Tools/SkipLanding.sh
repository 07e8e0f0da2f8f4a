#!/bin/sh
# SkipLanding.sh BIN_DIR DATA_DIR OUT_DIR
# Plays "Escort" on a copy of the assembled data, on the display in DISPLAY, with the copy's
# Halcyon starting by the dockyard's gate: its landing cut-scene takes the view and hides the HUD (the
# mission clock at the top right goes), the left mouse button skips it, and the view and the clock
# come back; without the skip they stay the cut-scene's until the level ends. Screenshots during and
# after the skip and the log land in OUT_DIR.
set -u
. "$(dirname "$0")/MissingData.sh"
bin=$1 data=$2 out=$3
mkdir -p "$out"
bin=$(cd "$bin" && pwd) out=$(cd "$out" && pwd)
fail() {
    echo "SkipLanding: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -f "${log:-}" ] && cp "$log" "$out/game.dbg"
    exit 1
}
for tool in xdotool import convert; do
    command -v $tool >/dev/null 2>&1 || { echo "SkipLanding: $tool is missing (test.sh installs it)"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SkipLanding: no display"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Bin"
rm -f "$out"/*.png "$out/game.dbg"
cp -r "$data" "$work/Data"
sed -i "s/map(\"[A-Za-z0-9]*\")/map(\"Escort\")/" "$work/Data/Cfg/game.scr"
grep -q "map(\"Escort\")" "$work/Data/Cfg/game.scr" || fail "cannot point the start map at Escort"
# The pilot lasts and the raiders are held (some wait by the gate), and the Halcyon starts at the
# gate's zone.
sed -i 's/^{$/{\n    aidisable = 1;\n    god = 1;/' "$work/Data/Cfg/game.scr"
grep -q "god = 1;" "$work/Data/Cfg/game.scr" || fail "cannot make the copy's pilot last"
grep -q "aidisable = 1;" "$work/Data/Cfg/game.scr" || fail "cannot hold the copy's raiders"
level="$work/Data/Scripts/Levels/Escort/escort.scr"
sed -i 's/carrier.zdm", 0.0, 30.0, 120.0,/carrier.zdm", 0.0, 30.0, 1600.0,/' "$level"
grep -q 'carrier.zdm", 0.0, 30.0, 1600.0,' "$level" || fail "cannot move the copy's Halcyon to the gate"
# The docked Halcyon wins the level ten minutes on, not twelve seconds: a slow machine's F10 after
# the landing still finds the level in flight.
sed -i 's/\(TRGEV_HUD_WINGAME, -1, "", \)[0-9.]*)/\1600.0)/' "$level"
grep -q 'TRGEV_HUD_WINGAME, -1, "", 600.0)' "$level" || fail "cannot put the copy's win off"
log="$work/Bin/game.dbg"

start_game
wait_loaded
game_window
# The mission clock's green digits at the top right: the HUD shows.
clock_shown() {
    shot "$1"
    [ "$(convert "$out/$1.png" -crop 200x40+$((WIDTH - 230))+10 +repage -format "%[fx:mean.g-mean.r]" info: | cut -c1-4)" \> 0.10 ]
}
# clock_is NAME 1|0: the clock is shown (1) or hidden (0) in a new shot NAME.
clock_is() { if clock_shown "$1"; then [ "$2" = 1 ]; else [ "$2" = 0 ]; fi; }
# The gate's trigger hands the Halcyon to the dockyard's landing.
wait_for 60 "the Halcyon to reach the gate" logged "Using object: Dockyard"
wait_for 10 "the landing to take the view" clock_is landing 0
game_sleep 1
clock_shown landing && fail "the clock came back by itself"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool mousedown 1
hold_on 0.2
xdotool mouseup 1
wait_for 10 "the skip to give the view back" clock_is skipped 1
wait_for 15 "the landing's end" logged "Cutscene anim end"
press F10
finish_run F10 "$out/game.dbg"
bad=$(missing_data "$log")
[ -z "$bad" ] || fail "the level asked for what is not there:
$bad"
echo "SkipLanding: the Escort's landing was skipped with the fire button"
