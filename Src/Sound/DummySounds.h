#pragma once

// Fills the mesh dummies' sound hooks with the sound manager's services; run once at start-up.
void InstallDummySoundHooks();
