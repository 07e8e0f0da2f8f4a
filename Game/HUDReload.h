// What the game's HUD items show, carried over a rebuild of the HUDs (a new screen mode): the
// running mission clock with its trigger, the status window's text and whether it was open, and
// the texts of the signals waiting for the pilot's answer.
#pragma once

// Before the HUDs go: takes what the current items show.
void KeepHUDState();
// After the HUD script and the game have made the new items: gives them what was kept.
void RestoreHUDState();
// The HUDs are gone: the item indices and places their script set go with them, unless a rebuild
// is running the same script again.
void ForgetHUDPlaces();
