// The terminal backend: the dialog and message boxes drawn on the terminal,
// keyboard and mouse turned into window messages (see platform/backend.h).
#pragma once

#include "platform/backend.h"

// Creates the terminal backend; it takes over the terminal until the
// process exits (ProcessExit restores it). The caller owns the result.
// nullptr when the terminal cannot be used (see terminal_session.h).
Backend* CreateTerminalBackend();
