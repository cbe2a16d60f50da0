// Busy cursor, status line and the abort question while an unzip runs.
#pragma once

#include <cstdint>

#include "archive/walk_display.h"
#include "platform/win16.h"

void SetStockCursor(UINT cursor);
void ShowEntryStatus();
uint16_t PumpMessages();
// The dialog's display of a walk: SetStockCursor and ShowEntryStatus.
WalkDisplay& DialogWalkDisplay();
// Checks one write of the output stage (FileWrite's result) against the
// count staged for it (the stage's outCount), then pumps; unwinds with
// AbortFail on a short write or a confirmed abort.
void CheckOutputWrite(int32_t written, uint16_t staged);
