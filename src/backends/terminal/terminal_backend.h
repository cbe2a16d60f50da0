// The terminal backend: the dialog and message boxes drawn with ncurses,
// keyboard and mouse turned into window messages (see platform/backend.h).
#pragma once

#include "platform/backend.h"

// Creates the terminal backend; it takes over the terminal until the
// process exits (ProcessExit restores it). The caller owns the result.
// nullptr when the terminal cannot be used (no terminfo entry for it).
Backend* CreateTerminalBackend();
