// Start-up sequence and the fatal-error operations that every Part uses.
#pragma once

#include <cstdint>

#include "platform/win16.h"
#include "startup/exit_codes.h"

uint16_t RunSelfExtractor(HINSTANCE instance);
void InitExtractor();
void OpenOwnFile();
// Names the program's own file in ownPath, as the character sets stand.
void FindOwnPath();
void CleanUpExtractor();

// Records outcome as the exit code, shows text with the stop icon and an OK
// button (owner dialogWindow, none before the dialog exists), then unwinds
// to the abort frame with AbortFail.
[[noreturn]] void FatalMessage(const char* text, ExitCode outcome);
// FatalMessage with the header-corrupt text, outcome ExitDamaged.
[[noreturn]] void HeaderCorrupt();
