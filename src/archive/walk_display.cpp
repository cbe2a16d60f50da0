/*
 * Holds the current display in a pointer that is never null, so callers need no check.
 */
#include "archive/walk_display.h"

#include "platform/process_globals.h"

namespace {

class NoWalkDisplay final : public WalkDisplay {
public:
    void SetStockCursor(UINT) override {}
    void ShowEntryStatus() override {}
};

NoWalkDisplay noWalkDisplay;
WalkDisplay* walkDisplay = &noWalkDisplay;
const GlobalsReset globalsReset([] { walkDisplay = &noWalkDisplay; });

}  // namespace

void SetWalkDisplay(WalkDisplay& display) {
    // Only the address is kept, so the display must outlive its walks.
    walkDisplay = &display;
}

WalkDisplay& CurrentWalkDisplay() {
    return *walkDisplay;
}
