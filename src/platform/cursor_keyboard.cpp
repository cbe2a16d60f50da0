// Cursors, key state and screen metrics: what the backend can honestly
// report.
#include "platform/backend.h"
#include "platform/message_queue.h"
#include "platform/process_globals.h"

namespace {

// A stock cursor's handle is its identifier; 0 is no cursor.
HCURSOR currentCursor = IDC_ARROW;
const GlobalsReset globalsReset([] { currentCursor = IDC_ARROW; });

}  // namespace

// Only the stock cursors exist: no instance, IDC_ARROW or IDC_WAIT.
HCURSOR LoadCursor(HINSTANCE instance, UINT cursorId) {
    if (instance != 0 || (cursorId != IDC_ARROW && cursorId != IDC_WAIT)) {
        return 0;
    }
    return static_cast<HCURSOR>(cursorId);
}

// Makes the cursor current, tells the backend, returns the previous one.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    if (cursor == IDC_ARROW || cursor == IDC_WAIT) {
        ActiveBackend().CursorChanged(cursor == IDC_WAIT ? StockCursor::Wait : StockCursor::Arrow);
    }
    return previous;
}

// Negative (high bit set) while the key is down: as the key messages taken
// from the queue left it, or as the backend reports it.
int16_t GetKeyState(int virtualKey) {
    bool down = QueueKeyDown(virtualKey) || ActiveBackend().KeyDown(virtualKey);
    return down ? static_cast<int16_t>(0xFF80) : 0;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return ActiveBackend().Screen().cx;
    case SM_CYSCREEN: return ActiveBackend().Screen().cy;
    default: return 0;
    }
}
