// How many cores the process may run on.
#pragma once

// The cores of the process's affinity mask (Linux, Windows), at least 1.
unsigned UsableCores();
