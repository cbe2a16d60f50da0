// How many cores the process may run on.
#pragma once

// The cores of the process's affinity mask on Linux, at least 1; on
// Windows 1 for now (its host has no reads beside the walk's, so its
// unzip stays on one thread).
unsigned UsableCores();
