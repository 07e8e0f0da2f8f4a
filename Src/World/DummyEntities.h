#pragma once

// Fills the mesh dummies' entity hooks with the world's entities; run once at start-up.
void InstallDummyEntityHooks();
