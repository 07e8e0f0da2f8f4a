#!/bin/sh
# PlayGame.sh BIN_DIR DATA_DIR OUT_DIR REF_DIR win|lose
# Plays the campaign's first level as a new player would, on a copy of the data folder the build
# assembled, on the display in DISPLAY: the menu map shows, "New Campaign" and the briefing's
# "Launch" are clicked with the mouse, and the dogfight starts.
#   win:  the pilot holds the trigger and no AI ship fires; the copy's raiders hold still in the lines of its guns and
#         break at the first hit (the test's stand-in for a pilot's aim); one rocket is launched at
#         them. Escape pauses once. The last
#         raider's group trigger wins the level, the debriefing shows, the console reads the
#         campaign's state, "Continue" and the next briefing's "Launch" fly Escort, which starts with
#         the dogfight's shots and kills in the campaign's totals, and F10 quits it.
#   lose: the copy's mission clock runs eight seconds and its raiders cannot be destroyed; Escape
#         pauses and resumes the game before the clock loses the level, the debriefing (not the
#         pause page) shows the loss and the campaign cannot go on.
# Screenshots at the menu, in flight, at the debriefing (with the cursor parked beside it) and of
# the console's lines are compared, scaled to 160 x 120, with REF_DIR's references;
# ZD_UPDATE_REFERENCES=1 writes them anew. Screenshots and the log land in OUT_DIR.
set -u
. "$(dirname "$0")/MissingData.sh"
bin=$1 data=$2 out=$3 ref=$4 mode=$5
mkdir -p "$out" "$ref"
bin=$(cd "$bin" && pwd) out=$(cd "$out" && pwd) ref=$(cd "$ref" && pwd)
log=
fail() {
    echo "PlayGame ($mode): $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -f "$log" ] && cp "$log" "$out/game.dbg"
    exit 1
}
for tool in xdotool import convert compare; do
    command -v $tool >/dev/null 2>&1 || { echo "PlayGame: $tool is missing (test.sh installs it)"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "PlayGame: no display"; exit 77; }
case $mode in win | lose) ;; *) echo "PlayGame: mode must be win or lose" >&2; exit 2 ;; esac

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

# The test's changes to its copy of the data, each checked to have taken. The pilot cannot be
# destroyed (the configuration's "god"), so neither run ends on the lost ship.
sed -i 's/^{$/{\n    god = 1;/' "$work/Data/Cfg/game.scr"
grep -q "god = 1;" "$work/Data/Cfg/game.scr" || fail "cannot make the copy's pilot last"
level="$work/Data/Scripts/Levels/Dogfight/dogfight.scr"
raider='Arm("Meshes\\Ships\\raider.zdm", x, y, z'
if [ "$mode" = win ]; then
    # The kills are the pilot's own: no AI ship fires (a raider of the back row would break one
    # in front of it, a wingman would take a kill), so the campaign's totals can be checked.
    sed -i 's/^{$/{\n    aidisable = 1;/' "$work/Data/Cfg/game.scr"
    grep -q "aidisable = 1;" "$work/Data/Cfg/game.scr" || fail "cannot hold the copy's AI ships' fire"
    # The raiders hold still in two rows in the lines of the pilot's guns and break at a hit.
    sed -i -e "s/$raider, [0-9.]*,/$raider, 1.0,/" -e 's/AddToGroup(1);/AddToGroup(1); SetMaxSpeed(0.0);/' \
        -e 's/Join(-15.0, 8.0, 320.0)/Join(-3.1, -0.1, 60.0)/' -e 's/Join(15.0, 8.0, 320.0)/Join(3.1, -0.1, 60.0)/' \
        -e 's/Join(-15.0, -8.0, 340.0)/Join(-3.1, -0.1, 120.0)/' -e 's/Join(15.0, -8.0, 340.0)/Join(3.1, -0.1, 120.0)/' "$level"
    grep -q "raider.zdm\", x, y, z, 1.0," "$level" && grep -q "SetMaxSpeed(0.0);" "$level" &&
        [ "$(grep -c "Join(-*3.1, -0.1, " "$level")" -eq 4 ] || fail "cannot line the copy's raiders up"
else
    sed -i "s/$raider, [0-9.]*,/$raider, 1000000.0,/" "$level"
    sed -i "s/StartHUDTimer([0-9.]*,/StartHUDTimer(8.0,/" "$level"
    grep -q "StartHUDTimer(8.0," "$level" || fail "cannot shorten the copy's mission clock"
    grep -q "raider.zdm\", x, y, z, 1000000.0," "$level" || fail "cannot make the copy's raiders last"
fi

# Waits until the log holds the text N times (default 1), at most SECONDS (default 20).
wait_log() {
    n=0
    while ! logged "$1" "${2:-1}"; do
        n=$((n + 1))
        [ $n -gt $((${3:-20} * 10)) ] && fail "never logged: $1"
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
# The screenshot NAME scaled down against the reference of the same name: the root mean square
# difference (0..1) must stay within LIMIT.
like_reference() {
    convert "$out/$1.png" -resize 160x120! "$work/$1.small.png"
    if [ "${ZD_UPDATE_REFERENCES:-0}" = 1 ]; then
        cp "$work/$1.small.png" "$ref/$1.png"
        return
    fi
    [ -f "$ref/$1.png" ] || fail "no reference $ref/$1.png"
    d=$(compare -metric RMSE "$ref/$1.png" "$work/$1.small.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    [ -n "$d" ] || fail "cannot compare $1 with its reference"
    awk -v d="$d" -v m="$2" 'BEGIN { exit !(d <= m) }' || fail "$1 differs from its reference by $d (at most $2)"
    echo "PlayGame ($mode): $1 within $d of its reference"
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
# The menu's cursor follows relative mouse motion: to the corner, then onto the point (and click).
point() {
    for i in 1 2 3 4 5; do xdotool mousemove_relative -- -300 -300; sleep 0.05; done
    move x "$1"; move y "$2"
    sleep 0.3
}
click() {
    point "$1" "$2"
    xdotool mousedown 1; sleep 0.3; xdotool mouseup 1
}
# Clicks at X Y until the command after them succeeds, at most three times: a loaded machine
# may drop a frame's button state.
click_until() {
    x=$1 y=$2
    shift 2
    for try in 1 2 3; do
        click "$x" "$y"
        sleep 1.5
        "$@" && return 0
    done
    return 1
}
logged() { c=$(grep -c -F -- "$1" "$log" 2>/dev/null); [ "${c:-0}" -ge "$2" ]; }
press() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; }
# Types a line into the console and enters it. The console reads shift once a frame, so shift
# is held around each shifted character.
console() {
    printf '%s\n' "$1" | fold -w1 | while IFS= read -r ch; do
        shifted=
        case $ch in
            [a-z0-9]) key=$ch ;;
            [A-Z]) key=$(printf '%s' "$ch" | tr A-Z a-z) shifted=1 ;;
            ' ' | '') key=space ;;
            '=') key=equal ;;
            ';') key=semicolon ;;
            '(') key=9 shifted=1 ;;
            ')') key=0 shifted=1 ;;
            '&') key=7 shifted=1 ;;
            '_') key=minus shifted=1 ;;
            '"') key=apostrophe shifted=1 ;;
            '?') key=slash shifted=1 ;;
            ':') key=semicolon shifted=1 ;;
            *) fail "the console helper cannot type '$ch'" ;;
        esac
        if [ -n "$shifted" ]; then
            xdotool keydown Shift_L; sleep 0.06; xdotool keydown "$key"; sleep 0.05; xdotool keyup "$key"; sleep 0.06; xdotool keyup Shift_L
        else
            xdotool keydown "$key"; sleep 0.05; xdotool keyup "$key"
        fi
        sleep 0.06
    done
    press Return
    sleep 0.3
}
# Types a line that logs ANSWER when the game's state is as asked; a line a busy machine garbled
# (a dropped key) does not compile and is typed again, at most three times.
ask() {
    for try in 1 2 3; do
        console "$1"
        sleep 0.5
        logged "$2" 1 && return 0
    done
    fail "never logged: $2"
}

start_game
wait_log "Closing loading screen!"
sleep 1.5
shot menu
# The main page (300 x 340) stands in the middle: its title is bright, the scene behind it is not black.
brighter "$out/menu.png" 200x30+300+150 0.10 || fail "the menu title is not drawn"
brighter "$out/menu.png" 200x100+20+480 0.01 || fail "the menu map behind the page is black"
like_reference menu 0.08

# "New Campaign" (the page's first button) opens the briefing (500 x 420), whose heading stands
# above the main page ...
briefing_shown() { shot briefing && brighter "$out/briefing.png" 200x24+300+108 0.10; }
click_until 400 276 briefing_shown || fail "New Campaign does not open the briefing"
brighter "$out/briefing.png" 400x200+170+160 0.10 || fail "the briefing is not drawn"
# ... whose "Launch" loads the campaign's first level.
click_until 520 476 logged 'Levels\Dogfight\dogfight.scr' 1 || fail "Launch does not load the level"
wait_log "Closing loading screen!" 2
grep -q -F 'Parsing file: Scripts\Levels\Dogfight\dogfight.scr' "$log" || fail "the level loaded is not Dogfight"
grep -q "Adding group Raiders" "$log" || fail "the raiders' faction made no group"

if [ "$mode" = win ]; then
    # Hold the trigger.
    xdotool mousedown 1
    sleep 1
    shot flight
    like_reference flight 0.15
    # A rocket (the right button) at the raiders: its motor's sound loads.
    xdotool mousedown 3; sleep 0.3; xdotool mouseup 3
    wait_log 'ENGINES\ROCKET.WAV' 1 5
    # Escape pauses on release and shows the pause page (300 x 290); a second Escape resumes.
    press Escape
    sleep 1.5
    shot paused
    brighter "$out/paused.png" 200x30+300+175 0.10 || fail "the pause page is not drawn"
    press Escape
    sleep 0.5
    # The last raider's group trigger wins the level and the menu map comes back.
    wait_log "Closing loading screen!" 3 60
    xdotool mouseup 1
else
    # Nobody wins: Escape pauses and resumes the game, then the mission clock runs out and loses
    # the level.
    sleep 1
    shot flight
    press Escape
    sleep 1
    press Escape
    sleep 0.5
    wait_log "Closing loading screen!" 3 30
fi

# The menu map opens on the debriefing (500 x 420) of the level played.
sleep 2
shot debriefing
brighter "$out/debriefing.png" 400x200+170+160 0.10 || fail "the debriefing is not drawn"
cp "$out/debriefing.png" "$out/debriefing-$mode.png"
like_reference "debriefing-$mode" 0.08
# The menu's cursor is drawn after a flight too: parked in space beside the page, its arrow shows.
point 700 530
shot parked
convert "$out/parked.png" -crop 48x48+692+522 +repage "$out/cursor.png"
brighter "$out/cursor.png" 16x16+10+10 0.15 || fail "no cursor on the debriefing"
like_reference cursor 0.1

# The campaign's state as the menu's scripts see it, read through the console (a line holds
# calls and assignments). A line the console logs proves it open; a dropped key press is tried again.
k=0
while :; do
    k=$((k + 1))
    [ $k -gt 3 ] && fail "the console does not open"
    press grave
    sleep 0.6
    console "AddDebugString(\"console $k\");"
    sleep 0.5
    logged "console $k" 1 && break
done
# The console over the debriefing: a dark panel (the top half) whose lines read, left of the page.
shot console
convert "$out/console.png" -crop 140x90+0+205 +repage "$out/console-lines.png"
brighter "$out/console-lines.png" 140x90+0+0 0.35 && fail "the console's panel is not dark"
[ "$(convert "$out/console-lines.png" -threshold 60% -format "%[fx:mean]" info: | cut -c1-4)" \> 0.01 ] ||
    fail "no readable line on the console"
like_reference console-lines 0.1
if [ "$mode" = win ]; then
    ask 'AddDebugString(m_win==1&&m_loose==0&&m_offCampaign==0?"level won":"no");' "level won"
    ask 'AddDebugString(m_canCont==1&&m_notCont==0?"campaign goes on":"no");' "campaign goes on"
    grep -q "Critical level failed" "$log" && fail "a won level counts as failed"
    # The debriefing's "Continue" shows the next level's briefing, whose "Launch" (in the same
    # place) flies Escort: the campaign's totals hold the dogfight's shots and kills.
    press grave
    sleep 0.5
    click 520 476
    sleep 2
    shot briefing-next
    brighter "$out/briefing-next.png" 400x200+170+160 0.10 || fail "Continue shows no briefing"
    click_until 520 476 logged 'Levels\Escort\escort.scr' 1 || fail "Continue and Launch do not load Escort"
    wait_log "Closing loading screen!" 4 30
    totals=$(grep -F "Level Escort: campaign totals" "$log" | tail -1)
    echo "PlayGame ($mode): $totals"
    echo "$totals" | grep -q "totals: [1-9][0-9]* shots fired, [0-9]* hit; [0-9]* rockets fired, [0-9]* hit; [1-9][0-9]* ships" ||
        fail "the campaign's totals lack the dogfight's shots and kills: $totals"
    # F10 quits a level in flight.
    sleep 1
    press F10
else
    ask 'AddDebugString(m_win==0&&m_loose==1&&m_offCampaign==0?"level lost":"no");' "level lost"
    ask 'AddDebugString(m_canCont==0&&m_notCont==1?"campaign stops":"no");' "campaign stops"
    grep -q "Critical level failed ! Campaign cannot continue." "$log" || fail "the loss of a critical level is not named"
    for try in 1 2 3; do
        console 'exit();'
        sleep 2
        kill -0 "$pid" 2>/dev/null || break
    done
fi
finish_run "the quit" "$out/game.dbg"
tail -1 "$log" | grep -q -- "--\*\* Ended Logging \*\*" || fail "the log does not end with the shut-down"
grep -q "Closing file system !" "$log" || fail "no shut-down lines"
# The shipped data names only what it ships: no shader, texture, mesh, sound or script function is missing.
# (A console line a busy machine garbled while it was typed fails to compile: its errors, which end
# in "Could not compile buffer!", are no fault of the data.)
awk '/^\[SCRIPTER\]: (Syntax error|Error\(s\)| : LINE )/ { held = held $0 "\n"; next }
     /^\[SCRIPTER\]: Could not compile buffer!/ { held = ""; next }
     /^\[SCRIPTER\]/ { printf "%s", held; held = "" }
     { print }
     END { printf "%s", held }' "$log" >"$work/data.dbg"
if missing_data "$work/data.dbg" >"$work/missing.txt"; then
    cat "$work/missing.txt" >&2
    fail "the run's log names missing data"
fi
echo "PlayGame ($mode): menu, briefing, the dogfight, its $mode, the debriefing and the console quit done"
