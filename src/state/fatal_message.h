// The fatal-error operations that every subsystem uses: a message, then
// the unwind to the abort frame.
#pragma once

#include "state/exit_codes.h"

// Records outcome as the exit code, shows text with the stop icon and an OK
// button (owner dialogWindow, none before the dialog exists), then unwinds
// to the abort frame with AbortFail.
[[noreturn]] void FatalMessage(const char* text, ExitCode outcome);
// FatalMessage with the header-corrupt text, outcome ExitDamaged.
[[noreturn]] void HeaderCorrupt();
