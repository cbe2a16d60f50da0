// Notifications from the host services to the active backend, for what a
// user would see that does not pass through the window system.
#pragma once

#include "platform/win16.h"

// A program was started (or not) by WinExec: the command line as given, the
// current directory at the time (host form) and WinExec's result.
void PlatformNotifyExec(const char* commandLine, const char* directory, UINT result);
