#!/bin/sh
# PlayGame.sh BIN_DIR DATA_DIR FIXTURE_DIR OUT_DIR
# Runs the game as a player would, on the assembled data plus the small test levels, on the
# display in DISPLAY: the menu map shows, START is clicked with the mouse, the ship flies under
# W, Escape pauses, and "exit();" typed into the console quits. Screenshots land in OUT_DIR.
set -u
bin=$1 data=$2 fixture=$3 out=$4
fail() { echo "PlayGame: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
for tool in xdotool import convert; do
    command -v $tool >/dev/null 2>&1 || { echo "PlayGame: $tool is missing (test.sh installs it)"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "PlayGame: no display"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Bin" "$out"
cp -r "$data" "$work/Data"
cp -r "$fixture"/. "$work/Data/"
log="$work/Bin/game.dbg"

# Waits until the log holds the text N times (default 1), at most 20 s.
wait_log() {
    n=0
    while [ "$(cat "$log" 2>/dev/null | grep -c -F -- "$1")" -lt "${2:-1}" ]; do
        n=$((n + 1))
        [ $n -gt 200 ] && fail "never logged: $1"
        kill -0 "$pid" 2>/dev/null || fail "the game ended early, waiting for: $1"
        sleep 0.1
    done
}
# The mean brightness (0..1) of a rectangle of the game's window in a screenshot.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:; }
shot() {
    win=$(xdotool search --name "Zorvan Drift" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "640x480+$X+$Y" +repage "$out/$1.png"
}

cd "$work/Bin" || exit 1
ALSOFT_DRIVERS=null ZD_NO_MSGBOX=1 "$bin/game" 2>"$work/stderr.txt" &
pid=$!
wait_log "Closing loading screen!"
sleep 1
shot menu
# The title's letters are bright on the page; the page itself is not black.
[ "$(brightness "$out/menu.png" 260x40+190+80 | cut -c1-4)" \> "0.10" ] || fail "the menu title is not drawn"
[ "$(brightness "$out/menu.png" 40x40+20+400 | cut -c1-4)" \> "0.05" ] || fail "the menu page is not drawn"

# The menu's cursor follows relative mouse motion, one pixel a count: to the corner, then onto START.
for i in 1 2 3 4 5; do xdotool mousemove_relative -- -300 -300; sleep 0.05; done
for i in 1 2 3 4 5 6 7 8 9 10 11; do xdotool mousemove_relative -- 30 20; sleep 0.05; done
sleep 0.3
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
wait_log "level 1 set up"
wait_log "Closing loading screen!" 2
sleep 1
shot level

# Fly: W held for a second.
xdotool keydown w; sleep 1; xdotool keyup w
shot flying

# Escape pauses on release and shows the pause page.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
sleep 1
shot paused
[ "$(brightness "$out/paused.png" 260x40+190+80 | cut -c1-4)" \> "0.10" ] || fail "the pause page is not drawn"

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
[ $code -eq 0 ] || fail "exit code $code"
tail -1 "$log" | grep -q -- "--\*\* Ended Logging \*\*" || fail "the log does not end with the shut-down"
grep -q "Closing file system !" "$log" || fail "no shut-down lines"
cp "$log" "$out/game.dbg"
echo "PlayGame: menu, level, flight, pause and console quit done"
