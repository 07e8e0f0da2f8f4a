#!/bin/sh
# PlayGame.sh BIN_DIR DATA_DIR OUT_DIR
# Plays the game as a new player would, on a copy of the data folder the build assembled, on the
# display in DISPLAY: the menu map shows, "New Campaign" and the briefing's "Launch" are clicked
# with the mouse, the first level flies under W, Escape pauses, and "exit();" typed into the
# console quits. Screenshots and the log land in OUT_DIR.
set -u
bin=$1 data=$2 out=$3
fail() { echo "PlayGame: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -f "$log" ] && cp "$log" "$out/game.dbg"; exit 1; }
for tool in xdotool import convert compare; do
    command -v $tool >/dev/null 2>&1 || { echo "PlayGame: $tool is missing (test.sh installs it)"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "PlayGame: no display"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Bin" "$out"
rm -f "$out"/*.png "$out/game.dbg"
cp -r "$data" "$work/Data"
# The first start's mode: whatever the setup tool saved in the build's data stays out of the run.
cp "$(dirname "$0")/../../Data/Cfg/configQV.scr" "$work/Data/Cfg/configQV.scr"
log="$work/Bin/game.dbg"
# The shipped configuration: a window of 800 x 600, the mouse speed 0.5 (2.7 pixels a count).
W=800 H=600

# Waits until the log holds the text N times (default 1), at most 20 s.
wait_log() {
    n=0
    while [ "$(grep -c -F -- "$1" "$log" 2>/dev/null)" -lt "${2:-1}" ]; do
        n=$((n + 1))
        [ $n -gt 200 ] && fail "never logged: $1"
        kill -0 "$pid" 2>/dev/null || fail "the game ended early, waiting for: $1"
        sleep 0.1
    done
}
# The mean brightness (0..1) of a rectangle of the game's window in a screenshot.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:; }
brighter() { [ "$(brightness "$1" "$2" | cut -c1-4)" \> "$3" ]; }
shot() {
    win=$(xdotool search --name "Zorvan Drift" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "${W}x$H+$X+$Y" +repage "$out/$1.png"
}
# Moves one axis of the menu's cursor by PIXELS: steps of 10 counts, then the rest rounded up.
move() {
    left=$2
    while [ "$left" -gt 0 ]; do
        c=10
        [ "$left" -lt 27 ] && c=$(((left * 10 + 26) / 27))
        if [ "$1" = x ]; then xdotool mousemove_relative -- "$c" 0; else xdotool mousemove_relative -- 0 "$c"; fi
        left=$((left - c * 27 / 10))
        sleep 0.05
    done
}
# The menu's cursor follows relative mouse motion: to the corner, then onto the point, and click.
click() {
    for i in 1 2 3 4 5; do xdotool mousemove_relative -- -300 -300; sleep 0.05; done
    move x "$1"; move y "$2"
    sleep 0.3
    xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
}

cd "$work/Bin" || exit 1
ALSOFT_DRIVERS=null ZD_NO_MSGBOX=1 "$bin/game" 2>"$work/stderr.txt" &
pid=$!
wait_log "Closing loading screen!"
sleep 1.5
shot menu
# The main page (300 x 240) stands in the middle: its title is bright, the scene behind it is not black.
brighter "$out/menu.png" 200x30+300+200 0.10 || fail "the menu title is not drawn"
brighter "$out/menu.png" 200x100+20+480 0.01 || fail "the menu map behind the page is black"

# "New Campaign" (the page's first button) opens the briefing (500 x 420) ...
click 400 276
sleep 1.5
shot briefing
brighter "$out/briefing.png" 400x200+170+160 0.10 || fail "the briefing is not drawn"
# ... whose "Launch" loads the campaign's first level.
click 520 476
wait_log "Closing loading screen!" 2
grep -q "Level1" "$log" || fail "the level loaded is not Level1"
sleep 1.5
shot level

# Fly: W held for two seconds opens the throttle; the view changes as the ship moves.
xdotool keydown w; sleep 2; xdotool keyup w
sleep 0.5
shot flying
moved=$(compare -metric AE -fuzz 10% "$out/level.png" "$out/flying.png" null: 2>&1 | cut -d' ' -f1)
[ "${moved%.*}" -gt 2000 ] || fail "the view did not change in flight ($moved pixels)"

# Escape pauses on release and shows the pause page (300 x 290).
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
sleep 1.5
shot paused
brighter "$out/paused.png" 200x30+300+175 0.10 || fail "the pause page is not drawn"

# Close the pause page, open the console and quit from it.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
sleep 0.5
xdotool keydown grave; sleep 0.2; xdotool keyup grave
sleep 0.5
# The console reads shift once a frame: hold it across the brackets.
for k in e x i t; do xdotool key $k; sleep 0.1; done
xdotool keydown Shift_L; sleep 0.1; xdotool key 9; sleep 0.1; xdotool key 0; sleep 0.1; xdotool keyup Shift_L
sleep 0.1; xdotool key semicolon; sleep 0.1
xdotool keydown Return; sleep 0.2; xdotool keyup Return
n=0
while kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ $n -gt 100 ] && fail "the console's exit(); did not quit"
    sleep 0.1
done
wait "$pid"
code=$?
pid=
cp "$log" "$out/game.dbg"
[ $code -eq 0 ] || fail "exit code $code"
tail -1 "$log" | grep -q -- "--\*\* Ended Logging \*\*" || fail "the log does not end with the shut-down"
grep -q "Closing file system !" "$log" || fail "no shut-down lines"
# The shipped data names only what it ships: no shader, texture, mesh, sound or script function is missing.
if grep -E "Texture not found|Shader .* Not Found|Model file not found|Sound file not found|Sound file cannot be opened|Missing data file|FX prototype not found|ID not found|Invalid function call|Shader function failed|Unable to load" "$log" >"$work/missing.txt"; then
    cat "$work/missing.txt" >&2
    fail "the run's log names missing data"
fi
echo "PlayGame: menu, briefing, level, flight, pause and console quit done"
