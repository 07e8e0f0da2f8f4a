# Sourced by the scripts that run the game. missing_data LOG prints every line of the game's log
# that names a shader, texture, mesh, sound, effect or script function the data asked for and did
# not have (nothing when all was there). A HUD message's trigger names no target: its lookup of
# the empty name is no missing file.
missing_data() {
    grep -a -E "not found|Not Found|Missing data file|Unable to (load|link|open|find)|cannot be opened|did not load|Error\(s\)|Invalid function call|Shader function failed" "$1" |
        grep -v -F "Trigger's Target not found: !"
}

# The start and the end of a run, for scripts that keep the game's process ID in pid and its log's
# path in log, and have a fail function. start_game runs BIN/game from the copy of the data in
# WORK (WORK/Bin, its stderr in WORK/stderr.txt) and sets pid; game_window sets X, Y, WIDTH and
# HEIGHT to the game window's place and size, shot NAME saves it to OUT/NAME.png. wait_loaded waits for the level's loading screen to
# close; finish_run waits for the game to end after WHAT asked it to quit, copies the log to COPY
# and fails on an exit code other than 0.
# The X programs run with a limit: one that hangs (a display that stops answering) fails the run, naming the
# call, instead of stalling it. Only a program that is there is wrapped, so the scripts' checks for missing
# tools still see what is missing.
x_limit=20
bounded() {
    timeout "$x_limit" "$@"
    b_code=$?
    [ "$b_code" -ne 124 ] || fail "$* took over $x_limit s"
    return "$b_code"
}
command -v xdotool >/dev/null 2>&1 && xdotool() { bounded xdotool "$@"; }
command -v import >/dev/null 2>&1 && import() { bounded import "$@"; }
start_game() {
    cd "$work/Bin" || exit 1
    ALSOFT_DRIVERS=null ZD_NO_MSGBOX=1 "$bin/game" 2>"$work/stderr.txt" &
    pid=$!
}
game_window() {
    win=$(xdotool search --name "Zorvan Drift" | head -1)
    [ -n "$win" ] || fail "no game window"
    eval "$(xdotool getwindowgeometry --shell "$win")"
}
# shot NAME: a screenshot of the game's window, OUT/NAME.png.
shot() {
    game_window
    import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out/$1.png"
}

# Waits are counted in the game's time, not the machine's: a loaded machine runs the game slowly
# and must not fail a run that the game plays right. The game logs its frame rate ("Fps: F") about
# once a second of the machine's clock, and a frame moves the game on by at most half a second,
# so each such line stands for min(1, F / 2) seconds of play. game_time prints the play logged so
# far in tenths of a second.
game_time() {
    cat "$log" 2>/dev/null | awk '/^\[SYSTEM\]: Fps: [0-9]/ { f = $3 + 0; t += f >= 2 ? 10 : f * 5 } END { printf "%d\n", t }'
}
# hold_on [MIN]: waits, after a key or button went down (or a change of shift), until a frame has
# seen it: three frames at the last logged rate, at least MIN (default 0.06) seconds, where the
# game runs at 10 frames a second or more, else until two more frame-rate lines are logged (the
# frame after the first of them read the input).
hold_on() {
    ho_fps=$(cat "$log" 2>/dev/null | awk '/^\[SYSTEM\]: Fps: [0-9]/ { f = $3 + 0 } END { print f + 0 }')
    if awk -v f="$ho_fps" 'BEGIN { exit !(f >= 10) }'; then
        sleep "$(awk -v f="$ho_fps" -v min="${1:-0.06}" 'BEGIN { h = 3 / f; printf "%.2f\n", (h > min ? h : min) }')"
    else
        wait_for 10 "a frame after the input" fps_lines $(($(fps_lines) + 2))
    fi
}
# The number of frame-rate lines logged, or whether there are at least N.
fps_lines() {
    fl=$(grep -c "^\[SYSTEM\]: Fps: [0-9]" "$log" 2>/dev/null)
    if [ $# -eq 0 ]; then echo "${fl:-0}"; else [ "${fl:-0}" -ge "$1" ]; fi
}
# The tenths of a second of play that SECONDS (a decimal) stands for, as game_time counts.
tenths() { awk -v s="$1" 'BEGIN { printf "%d", s * 10 }'; }
# try_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; returns 1 once the game has
# played SECONDS without it. Fails naming WHAT when the game has ended. Only a game whose log stands
# still for three minutes of the machine's clock (no frame, no loading line) is given up on that
# clock, as hung.
try_for() {
    tf_limit=$(($(game_time) + $(tenths "$1")))
    tf_what=$2
    shift 2
    tf_size=-1
    until "$@"; do
        kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for $tf_what"
        [ "$(game_time)" -lt "$tf_limit" ] || return 1
        tf_now=$({ wc -c <"$log"; } 2>/dev/null || echo 0)
        if [ "$tf_now" != "$tf_size" ]; then
            tf_size=$tf_now tf_since=$(date +%s)
        elif [ $(($(date +%s) - tf_since)) -gt 180 ]; then
            fail "the game hung (its log stood still for 180 s of the machine's clock) while waiting for $tf_what"
        fi
        sleep 0.1
    done
}
# wait_for SECONDS WHAT COMMAND...: try_for, failing naming WHAT when the game has played SECONDS
# without it.
wait_for() {
    wf_secs=$1 wf_what=$2
    try_for "$@" || fail "$wf_what: not within $wf_secs s of game time"
}
# game_sleep SECONDS: lets the game play that long.
game_sleep() {
    gs_until=$(($(game_time) + $(tenths "$1")))
    wait_for $(($(tenths "$1") / 10 + 5)) "$1 s of play" game_past "$gs_until"
}
game_past() { [ "$(game_time)" -ge "$1" ]; }
# Holds KEY (an xdotool key name) down long enough for a frame to see it.
press() { xdotool keydown "$1"; hold_on 0.2; xdotool keyup "$1"; }
logged() { c=$(grep -c -F -- "$1" "$log" 2>/dev/null); [ "${c:-0}" -ge "${2:-1}" ]; }
# The loading screen closed (N times, default 1); loading plays no game time, so only a hang ends it.
wait_loaded() {
    wait_for 5 "the loading screen to close" logged "Closing loading screen!" "${1:-1}"
}
gone() { ! kill -0 "$pid" 2>/dev/null; }
finish_run() {
    wait_for 10 "the game to quit after $1" gone
    wait "$pid"
    code=$?
    pid=
    cp "$log" "$2"
    [ $code -eq 0 ] || fail "exit code $code"
}
