// The start-up sequence.
#pragma once

#include <cstdint>

#include "platform/win16.h"
#include "state/fatal_message.h"

uint16_t RunSelfExtractor(HINSTANCE instance);
void InitExtractor();
void OpenOwnFile();
// Names the program's own file in ownPath, as the character sets stand.
void FindOwnPath();
void CleanUpExtractor();
