// The start-up sequence.
#pragma once

#include <cstdint>

#include "platform/win16.h"
#include "state/fatal_message.h"

uint16_t RunSelfExtractor(HINSTANCE instance);
void InitExtractor();
// Gives the program's decoder its source (the own file) and its sink (the
// output file and the pump), once its blocks are there.
void ConnectProgramDecoder();
void OpenOwnFile();
// Names the program's own file in ownPath, as the character sets stand.
void FindOwnPath();
void CleanUpExtractor();
