// What the walk shows while it runs. The walk knows no window: the room
// above it that starts an unzip (the dialog's, in ui/) implements this and
// hands it over with SetWalkDisplay before ExtractAll.
#pragma once

#include "platform/win16.h"

class WalkDisplay {
public:
    // The busy cursor (IDC_WAIT) while the walk runs, the arrow after it.
    virtual void SetStockCursor(UINT cursor) = 0;
    // Names the entry about to be unzipped (state.entryPathDisplay).
    virtual void ShowEntryStatus() = 0;

protected:
    ~WalkDisplay() = default;
};

// The display of every walk from now on. Until one is set, a walk shows
// nothing (the walk's own tests).
void SetWalkDisplay(WalkDisplay& display);

// The display set last.
WalkDisplay& CurrentWalkDisplay();
