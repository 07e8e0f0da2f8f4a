// Natives of subsystems that are not built yet: they are exported with their script
// names and signatures, and say so in the log when a script calls them.
#pragma once

// Logs "<native>: subsystem not there yet" on the channel.
void NotThereYet(int channel, const char* native);
