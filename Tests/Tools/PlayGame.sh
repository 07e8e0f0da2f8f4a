#!/bin/sh
# PlayGame.sh BIN_DIR DATA_DIR OUT_DIR REF_DIR win|lose
# Plays the campaign's first two levels as a new player would, on a copy of the data folder the
# build assembled, on the display in DISPLAY: the menu map shows, "New Campaign" is clicked with the
# mouse, the briefing's scroll bar is dragged to its foot, its "Launch" is clicked, and the dogfight
# starts, where P opens and closes the status window. Its raiders hold still in the lines
# of the pilot's guns and break at the first hit (the test's stand-in for a pilot's aim), so
# holding the trigger wins the level; Escape pauses and resumes it first.
#   win:  no AI ship fires and the pilot cannot be destroyed; one rocket is launched. The
#         debriefing shows, the console reads the campaign's state, "Main Menu" and "Continue
#         Campaign" open the next briefing, whose "Launch" flies Escort, which starts with the
#         dogfight's shots and kills in the campaign's totals, and F10 quits it.
#   lose: "Continue" opens Escort's briefing, where the console holds the raiders off (the
#         tester's "aidisable": no fighter flies or fires), and "Launch" flies Escort, where the
#         raiders' carrier's turrets destroy the pilot; the Halcyon must still dock behind the
#         "SHIP LOST" page, and its win, 12 s on, must end the level as a loss by itself: the
#         debriefing has the loss and no "Continue"; the console reads the campaign's state and quits.
# Waits are counted in game time (MissingData.sh). Screenshots at the menu, in flight, at the
# debriefings (with the cursor parked beside one) and of the console's lines are compared, scaled
# to 160 x 120, with REF_DIR's references; ZD_UPDATE_REFERENCES=1 writes them anew. Screenshots
# and the log land in OUT_DIR.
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
# The shipped configuration: a window of 800 x 600 (the coordinates below), the mouse speed 0.5
# (2.7 pixels a count).

# The test's changes to its copy of the data, each checked to have taken. The Dogfight's raiders
# hold still in two rows in the lines of the pilot's guns and break at a hit (the test's stand-in
# for a pilot's aim): each raider's Join(x, y, z) in turn gets a place in the rows, whatever the
# level gives.
level="$work/Data/Scripts/Levels/Dogfight/dogfight.scr"
raider='Arm("Meshes\\Ships\\raider.zdm", x, y, z'
sed -i -e "s/$raider, [0-9.]*,/$raider, 1.0,/" -e 's/AddToGroup(1);/AddToGroup(1); SetMaxSpeed(0.0);/' "$level"
awk '/void Spawn\(\) *\{ *Join\(-?[0-9.]+, *-?[0-9.]+, *-?[0-9.]+\)/ {
         k++; sub(/Join\([^)]*\)/, sprintf("Join(%s3.1, -0.1, %d.0)", k % 2 ? "-" : "", 60 * int((k + 1) / 2)))
     } { print }' "$level" >"$work/level.scr" && mv "$work/level.scr" "$level"
raiders=$(grep -c "Join(-*3.1, -0.1, " "$level")
grep -q "raider.zdm\", x, y, z, 1.0," "$level" && grep -q "SetMaxSpeed(0.0);" "$level" && [ "$raiders" -ge 1 ] ||
    fail "cannot line the copy's raiders up"
if [ "$mode" = win ]; then
    # The kills are the pilot's own: no AI ship fires (a raider of the back row would break one
    # in front of it, a wingman would take a kill), so the campaign's totals can be checked; the
    # pilot cannot be destroyed (the configuration's "god").
    sed -i 's/^{$/{\n    aidisable = 1;\n    god = 1;/' "$work/Data/Cfg/game.scr"
    grep -q "aidisable = 1;" "$work/Data/Cfg/game.scr" || fail "cannot hold the copy's AI ships' fire"
else
    # Escort: the pilot, whose ship has one hull point, starts over the raiders' carrier, whose
    # turrets end it at once; the Halcyon starts by the dockyard's gate, so that it docks while the
    # pilot is gone.
    level="$work/Data/Scripts/Levels/Escort/escort.scr"
    over=$(sed -n '/class RaiderCarrier/,/^}/ s/.*carrier.zdm", \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\),.*/\1 \2 \3/p' "$level" |
        awk 'NF == 3 { printf "%.1f, %.1f, %.1f", $1, $2 + 100, $3 }')
    sed -i -e "s/SetSpawn([^)]*)/SetSpawn($over)/" \
        -e '/class EscortPlayer/,/^}/ s/SetMaxHull([0-9.]*)/SetMaxHull(1.0)/' \
        -e '/class Halcyon/,/^}/ s/\(carrier.zdm", [-0-9.]*, [-0-9.]*, \)[-0-9.]*,/\11600.0,/' "$level"
    [ -n "$over" ] && grep -q "SetSpawn($over)" "$level" && grep -q "SetMaxHull(1.0)" "$level" &&
        grep -q 'carrier.zdm", [-0-9.]*, [-0-9.]*, 1600.0,' "$level" || fail "cannot set the copy's Escort up"
fi

# The mean brightness (0..1) of a rectangle of the game's window in a screenshot.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:; }
brighter() { [ "$(brightness "$1" "$2" | cut -c1-4)" \> "$3" ]; }
# A new screenshot NAME whose rectangle is brighter than LEVEL.
shows() { shot "$1" && brighter "$out/$1.png" "$2" "$3"; }
# The screenshot NAME scaled down against the reference of the same name: the root mean square
# difference (0..1), printed in near, must stay within LIMIT. like_reference fails where it does not.
near_reference() {
    convert "$out/$1.png" -resize 160x120! "$work/$1.small.png"
    if [ "${ZD_UPDATE_REFERENCES:-0}" = 1 ]; then
        cp "$work/$1.small.png" "$ref/$1.png"
        return
    fi
    [ -f "$ref/$1.png" ] || fail "no reference $ref/$1.png"
    near=$(compare -metric RMSE "$ref/$1.png" "$work/$1.small.png" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    [ -n "$near" ] || fail "cannot compare $1 with its reference"
    awk -v d="$near" -v m="$2" 'BEGIN { exit !(d <= m) }'
}
like_reference() {
    near_reference "$1" "$2" || fail "$1 differs from its reference by $near (at most $2)"
    echo "PlayGame ($mode): $1 within ${near:-?} of its reference"
}
# A page that grows in is compared once it has grown: shot after shot for two seconds of play
# (a second's play before the one shot that writes a reference anew).
shot_near() { shot "$1" && near_reference "$1" "$2"; }
settles_like() {
    if [ "${ZD_UPDATE_REFERENCES:-0}" = 1 ]; then game_sleep 1; shot "$1"; else try_for 2 "$1 to settle" shot_near "$1" "$2"; fi
    like_reference "$1" "$2"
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
# The menu's cursor follows relative mouse motion: to the corner, then onto the point (and click,
# the button held for some frames).
point() {
    for i in 1 2 3 4 5; do xdotool mousemove_relative -- -300 -300; sleep 0.05; done
    move x "$1"; move y "$2"
    hold_on 0.3
}
click() {
    point "$1" "$2"
    xdotool mousedown 1
    hold_on 0.3
    xdotool mouseup 1
    # SDL may hold back the release of a click soon after another until the next X event: a pixel's move.
    xdotool mousemove_relative -- 1 0
}
# Clicks at X Y until the command after them succeeds within four seconds of play, at most three
# times: a click the game never saw is made again.
click_until() {
    x=$1 y=$2
    shift 2
    for try in 1 2 3; do
        click "$x" "$y"
        try_for 4 "the click at $x, $y to take" "$@" && return 0
    done
    return 1
}
# Types a line (at most 80 characters: the console's limit) into the console and enters it. The
# console reads shift once a frame for all the keys of that frame, so a frame passes before each
# change of shift: the line goes out in runs of keys of one shift, one xdotool each.
console() {
    runs=$(printf '%s\n' "$1" | fold -w1 | {
        up=1
        while IFS= read -r ch; do
            shifted=
            case $ch in
                [a-z0-9]) key=$ch ;;
                [A-Z]) key=$(printf '%s' "$ch" | tr A-Z a-z) shifted=1 ;;
                ' ' | '') key=space ;;
                '=') key=equal ;;
                ';') key=semicolon ;;
                ',') key=comma ;;
                '+') key=equal shifted=1 ;;
                '(') key=9 shifted=1 ;;
                ')') key=0 shifted=1 ;;
                '&') key=7 shifted=1 ;;
                '_') key=minus shifted=1 ;;
                '"') key=apostrophe shifted=1 ;;
                '?') key=slash shifted=1 ;;
                ':') key=semicolon shifted=1 ;;
                *) echo "CANNOT '$ch'"; exit ;;
            esac
            if [ -n "$shifted" ] && [ -n "$up" ]; then
                printf '\nkeydown Shift_L'; up=
            elif [ -z "$shifted" ] && [ -z "$up" ]; then
                printf '\nkeyup Shift_L'; up=1
            fi
            printf ' key %s' "$key"
        done
        [ -n "$up" ] || printf '\nkeyup Shift_L'
        printf '\nkey Return\n'
    })
    case $runs in *CANNOT*) fail "the console helper cannot type: ${runs#*CANNOT }" ;; esac
    printf '%s\n' "$runs" | {
        first=1
        while read -r run; do
            [ -z "$run" ] && continue
            [ -n "$first" ] || hold_on
            first=
            # shellcheck disable=SC2086
            xdotool $run
        done
    }
}
# Types a line that logs ANSWER when the game's state is as asked; a line a busy machine garbled
# (a dropped key) does not compile and is typed again, at most three times.
ask() {
    for try in 1 2 3; do
        console "$1"
        try_for 3 "the console to log $2" logged "$2" && return 0
    done
    fail "never logged: $2"
}
# Opens the console; a line it logs proves it open, a dropped key press is tried again.
open_console() {
    for k in 1 2 3; do
        press grave
        console "AddDebugString(\"console $k\");"
        try_for 3 "the console to open" logged "console $k" && return 0
    done
    fail "the console does not open"
}

start_game
wait_loaded
# The main page (300 x 340) stands in the middle: its title is bright, the scene behind it is not black.
wait_for 5 "the menu's title" shows menu 200x30+300+150 0.10
brighter "$out/menu.png" 200x100+20+480 0.01 || fail "the menu map behind the page is black"
settles_like menu 0.08

# "New Campaign" (the page's first button) opens the briefing (500 x 420), whose heading stands
# above the main page ...
briefing_shown() { shows "$1" 200x24+300+108 0.10 && brighter "$out/$1.png" 400x200+170+160 0.10; }
click_until 400 276 briefing_shown briefing || fail "New Campaign does not open the briefing"
# The briefing's scroll bar (16 x 300, right of the text box, from (614, 150)): its knob (24 high)
# taken near its foot and pulled down in steps of 16 pixels, as a hand does, past the bar's foot
# with the button held, ends at the foot: the text's last lines show. The centre of the knob's
# brightness (above the page's, about 40) down the bar's lower part tells where it stands (at the
# foot: 438).
knob_row() {
    convert "$out/$1.png" -crop 8x90+618+360 +repage -colorspace Gray -scale 1x90! -depth 8 txt: |
        awk -F'[,:() ]+' '/^0,/ && $4 > 60 { w = $4 - 60; t += w; s += w * ($2 + 360) }
                          END { if (t > 0) printf "%d\n", s / t; else print 0 }'
}
point 622 166
xdotool mousedown 1
hold_on 0.2
for step in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    xdotool mousemove_relative -- 0 6
    hold_on
done
hold_on 0.2
xdotool mouseup 1
hold_on 0.2
shot briefing-end
row=$(knob_row briefing-end)
echo "PlayGame ($mode): the briefing's knob stands at row $row after the drag"
[ "$row" -ge 435 ] || fail "the knob dragged past the bar's foot stands at row $row, short of the foot (438)"
for s in briefing briefing-end; do convert "$out/$s.png" -crop 400x220+178+160 +repage "$work/$s.text.png"; done
[ "$(compare -metric RMSE "$work/briefing.text.png" "$work/briefing-end.text.png" null: 2>&1 |
    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p' | cut -c1-4)" \> 0.03 ] || fail "the briefing's text did not scroll"
# ... whose "Launch" loads the campaign's first level.
click_until 520 476 logged 'Levels\Dogfight\dogfight.scr' || fail "Launch does not load the level"
wait_loaded 2
grep -q "Adding group Raiders" "$log" || fail "the raiders' faction made no group"

# Escape pauses on release and shows the pause page (300 x 290); a second Escape resumes.
pause_and_resume() {
    press Escape
    wait_for 3 "the pause page" shows paused 200x30+300+175 0.10
    press Escape
}
# Paused and resumed before a shot is fired (the raiders break at once), then the pilot holds the
# trigger and the lined-up raiders break; the last one's group trigger wins the level and the menu
# map comes back.
pause_and_resume
# P opens the status window (its green panel, 340 x 240, in the middle: from (230, 180)) and P
# closes it again: then nothing of it is left over the aiming ring. The green of a crop: its green
# channel's mean above the larger of red's and blue's. Where no AI ship fires, the scene behind
# the window holds still, and the closed window's place is compared with its reference.
green() { convert "$out/$1.png" -crop 300x100+240+190 +repage -format "%[fx:mean.g-max(mean.r,mean.b)]" info:; }
press p
game_sleep 1
shot status-open
awk -v g="$(green status-open)" 'BEGIN { exit !(g > 0.15) }' || fail "P shows no status window (green $(green status-open))"
press p
game_sleep 1
shot status
convert "$out/status.png" -crop 340x240+230+180 +repage "$out/status-closed.png"
awk -v g="$(green status)" 'BEGIN { exit !(g < 0.05) }' || fail "the status window stays after the second P (green $(green status))"
[ "$mode" = win ] && like_reference status-closed 0.12
xdotool mousedown 1
if [ "$mode" = win ]; then
    game_sleep 1
    shot flight
    like_reference flight 0.15
    # A rocket (the right button) at the raiders: its motor's sound loads.
    xdotool mousedown 3
    hold_on 0.3
    xdotool mouseup 3
    wait_for 5 "the rocket's motor" logged 'ENGINES\ROCKET.WAV'
fi
wait_for 60 "the Dogfight's win" logged "Closing loading screen!" 3
xdotool mouseup 1

# The menu map opens on the debriefing (500 x 420) of the level played.
debriefing_shown() { shows "$1" 400x200+170+160 0.10; }
wait_for 5 "the Dogfight's debriefing" debriefing_shown debriefing-win
settles_like debriefing-win 0.08
if [ "$mode" = win ]; then
    # The menu's cursor is drawn after a flight too: parked in space beside the page, its arrow shows.
    point 700 530
    shot parked
    convert "$out/parked.png" -crop 48x48+692+522 +repage "$out/cursor.png"
    brighter "$out/cursor.png" 16x16+10+10 0.15 || fail "no cursor on the debriefing"
    like_reference cursor 0.1
    # The campaign's state as the menu's scripts see it, read through the console (a line holds
    # calls and assignments).
    open_console
    # The console over the debriefing: a dark panel (the top half) whose lines read, left of the page.
    shot console
    convert "$out/console.png" -crop 140x90+0+205 +repage "$out/console-lines.png"
    brighter "$out/console-lines.png" 140x90+0+0 0.35 && fail "the console's panel is not dark"
    [ "$(convert "$out/console-lines.png" -threshold 60% -format "%[fx:mean]" info: | cut -c1-4)" \> 0.01 ] ||
        fail "no readable line on the console"
    like_reference console-lines 0.1
    ask 'AddDebugString(m_win==1&&m_loose==0&&m_offCampaign==0?"level won":"no");' "level won"
    ask 'AddDebugString(m_canCont==1&&m_notCont==0?"campaign goes on":"no");' "campaign goes on"
    press grave
    # "Main Menu" leaves the debriefing for the main page, whose "Continue Campaign" opens the
    # next level's briefing: Escort's, the won Dogfight counted.
    # The main page's title is drawn and the debriefing's buttons to its left are gone.
    main_shown() { shows main 200x30+300+150 0.10 && ! brighter "$out/main.png" 80x40+160+400 0.10; }
    click_until 280 476 main_shown || fail "Main Menu does not show the main page"
    settles_like main 0.08
    click_until 400 226 briefing_shown briefing-next || fail "Continue Campaign shows no briefing"
else
    # "Continue" opens the next level's briefing.
    click_until 520 476 briefing_shown briefing-next || fail "Continue shows no briefing"
    # The raiders are held off for Escort through the console, as a tester holds them: with every
    # fighter's brain off they neither fly at the Halcyon nor fire, while the raiders' carrier's
    # turrets, which are no fighters, still end the pilot and the Halcyon flies on to the gate.
    open_console
    ask 'aidisable = 1; AddDebugString(aidisable == 1 ? "raiders held" : "no");' "raiders held"
    press grave
fi
grep -q "Critical level failed" "$log" && fail "a won Dogfight counts as failed"
# The briefing's "Launch" flies the campaign's next level, Escort; the Dogfight again would mean
# its win was forgotten.
escort_or_dogfight() { logged 'Levels\Escort\escort.scr' || logged 'Levels\Dogfight\dogfight.scr' 2; }
click_until 520 476 escort_or_dogfight || fail "Launch loads no level"
logged 'Levels\Escort\escort.scr' || fail "the next briefing's Launch flew the Dogfight again: its win was forgotten"
wait_loaded 4
if [ "$mode" = win ]; then
    # Escort starts with the Dogfight's shots and kills in the campaign's totals, each raider once.
    totals=$(grep -a -F "Level Escort: campaign totals" "$log" | tail -1)
    echo "PlayGame ($mode): $totals"
    ships=$(echo "$totals" | sed -n 's/.* \([0-9][0-9]*\) ships.*/\1/p')
    echo "$totals" | grep -q "[1-9][0-9]* shots" && [ "${ships:-0}" -eq "$raiders" ] ||
        fail "the campaign's totals do not hold the Dogfight's shots and its $raiders kills: $totals"
    # F10 quits a level in flight.
    game_sleep 1
    press F10
else
    # The raiders' carrier destroys the pilot. The Halcyon docks behind the "SHIP LOST" page, and
    # the level's win 12 s after its landing ends it, as a loss: nothing is clicked, so a level
    # that ends some other way, or not at all, fails the run.
    wait_for 30 "the pilot's end" logged "Player destroyed !"
    ended() { logged "Closing loading screen!" 5; }
    docked_or_ended() { logged "Cutscene anim end" || ended; }
    wait_for 40 "the Halcyon to dock after the pilot's end" docked_or_ended
    logged "Cutscene anim end" || fail "Escort ended before the Halcyon docked"
    wait_for 14 "the Halcyon's win to end the level" ended
    logged "The player's ship was lost: the level is lost" || fail "Escort ended, but not by its win turning to a loss"
    wait_for 5 "Escort's debriefing" debriefing_shown debriefing-lose
    settles_like debriefing-lose 0.08
    open_console
    ask 'AddDebugString(m_win==0&&m_loose==1&&m_offCampaign==0?"level lost":"no");' "level lost"
    ask 'AddDebugString(m_canCont==0&&m_notCont==1?"campaign stops":"no");' "campaign stops"
    grep -q "Critical level failed ! Campaign cannot continue." "$log" || fail "the loss of a critical level is not named"
    for try in 1 2 3; do
        console 'exit();'
        try_for 3 "the game to quit" gone && break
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
echo "PlayGame ($mode): the Dogfight won, Escort $([ "$mode" = win ] && echo reached with the totals || echo lost with its pilot), the debriefings and the console done"
