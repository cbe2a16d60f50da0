// Start-up sequence and the fatal-error operations that every Part uses.
#pragma once

#include <cstdint>

#include "platform/win16.h"

uint16_t RunSelfExtractor(HINSTANCE instance);
void InitExtractor();
void OpenOwnFile();
void CleanUpExtractor();

// Shows text with the stop icon and an OK button (owner dialogWindow, none
// before the dialog exists), then unwinds to the abort frame with AbortFail.
[[noreturn]] void FatalMessage(const char* text);
[[noreturn]] void HeaderCorrupt();
