// The program's choice of backend. Only the program's entry knows which
// backends exist.
#pragma once

#include "platform/backend.h"

// Headless when SFX_SCRIPT is set, the terminal when standard input and
// output are terminals and the build has it, else headless with no actions.
// The backend is made the active one and lives until the process ends.
Backend& SelectBackend();
