// The forward walk over the appended ZIP archive.
#pragma once

#include <cstdint>

// 0 after a complete walk, else AbortCancel or AbortFail.
int16_t ExtractAll();
void WalkArchive();
void HandleLocalHeader();
void SkipCentralHeader();
void ReadEndRecord();
void ReadEntryName(uint16_t length, char* buffer);
[[noreturn]] void ReportReadError();
