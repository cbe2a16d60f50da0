// The host's settings from the environment, read once: the file services
// ask for them on every call.
#pragma once

// SFX_LONG_NAMES=0: the long-name file services are withdrawn.
bool LongNamesWithdrawn();

// Reads the environment again (for tests that change it).
void RereadHostSettings();
