// The forward walk over the appended ZIP archive.
#pragma once

#include <cstdint>

// 0 after a complete walk, else AbortCancel or AbortFail.
int16_t ExtractAll();
void WalkArchive();
void HandleLocalHeader();
void SkipCentralHeader();
void ReadEndRecord();
// Moves the own file count bytes forward (any count up to 4 GiB - 1).
void SkipBytes(uint32_t count);
void ReadEntryName(uint16_t length, char* buffer);
[[noreturn]] void ReportReadError();
