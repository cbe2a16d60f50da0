// The Windows backend: the dialog and message boxes are Windows' own
// (user32), keyboard and mouse come from Windows' message queue and become
// window messages for the portable dialog manager (see platform/backend.h).
#pragma once

#include "platform/backend.h"

// Creates the Windows backend. The caller owns the result.
Backend* CreateWin32Backend();
