#pragma once

// Lets entities make their effects through the effect manager; run once at start-up.
void InstallEntityFXMaker();
