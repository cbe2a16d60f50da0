// The program's choice of backend. Only the program's entry knows which
// backends exist.
#pragma once

#include "platform/backend.h"

// Headless when SFX_SCRIPT is set; on Windows else Windows' own dialog;
// elsewhere the terminal when standard input and output are terminals, the
// build has it and the terminal can be used; else none (nullptr). The
// backend chosen is made the active one and lives until the process ends.
// scriptRuns is set false when the headless backend's script cannot run as
// written (its problems reported in the transcript).
Backend* SelectBackend(bool& scriptRuns);
