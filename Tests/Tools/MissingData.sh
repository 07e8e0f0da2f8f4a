# Sourced by the scripts that run the game: missing_data LOG prints every line of the game's log
# that names a shader, texture, mesh, sound, effect or script function the data asked for and did
# not have (nothing when all was there). A HUD message's trigger names no target: its lookup of
# the empty name is no missing file.
missing_data() {
    grep -E "not found|Not Found|Missing data file|Unable to (load|link|open|find)|cannot be opened|did not load|Error\(s\)|Invalid function call|Shader function failed" "$1" |
        grep -v -F "Trigger's Target not found: !"
}
