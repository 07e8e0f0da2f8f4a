# Sourced by the scripts that run the game. missing_data LOG prints every line of the game's log
# that names a shader, texture, mesh, sound, effect or script function the data asked for and did
# not have (nothing when all was there). A HUD message's trigger names no target: its lookup of
# the empty name is no missing file.
missing_data() {
    grep -E "not found|Not Found|Missing data file|Unable to (load|link|open|find)|cannot be opened|did not load|Error\(s\)|Invalid function call|Shader function failed" "$1" |
        grep -v -F "Trigger's Target not found: !"
}

# The start and the end of a run, for scripts that keep the game's process ID in pid and its log's
# path in log, and have a fail function. start_game runs BIN/game from the copy of the data in
# WORK (WORK/Bin, its stderr in WORK/stderr.txt) and sets pid; game_window sets X, Y, WIDTH and
# HEIGHT to the game window's place and size. wait_loaded waits at most 30 s for the level's loading
# screen to close; finish_run waits at most 10 s for the game to end after WHAT asked it to quit,
# copies the log to COPY and fails on an exit code other than 0.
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
wait_loaded() {
    n=0
    while ! grep -q -F "Closing loading screen!" "$log" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt 300 ] && fail "the level never finished loading"
        kill -0 "$pid" 2>/dev/null || { cat "$log"; fail "the game ended while loading"; }
        sleep 0.1
    done
}
finish_run() {
    n=0
    while kill -0 "$pid" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt 100 ] && fail "$1 did not quit"
        sleep 0.1
    done
    wait "$pid"
    code=$?
    pid=
    cp "$log" "$2"
    [ $code -eq 0 ] || fail "exit code $code"
}
