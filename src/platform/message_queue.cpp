// The task's message queue and the message calls of the core's pump.
//
// Runs of the pump. The core never tells the platform that it starts to
// pump; a run is recognised from the calls alone: a run begins with the first
// PeekMessage after the previous run ended, and a run ends when PeekMessage
// answers FALSE (the queue is empty) or when a message box is shown (the
// abort question ends the pump's loop without emptying the queue). The
// backend hears of each beginning (Backend::PumpRunStarting), before the
// first message of the run is taken. The dialog's modal loop reads the same
// queue through TakeMessage, which counts nothing.
#include "platform/message_queue.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog_manager.h"
#include "platform/process_globals.h"

namespace {

std::deque<MSG> queue;
std::vector<HWND> paintPending;  // invalidated windows, oldest first
bool pumpRunActive = false;
int pumpRuns = 0;
DWORD messageClock = 0;          // MSG::time: a count of posted messages

// Modifier keys whose state follows the key messages taken from the queue.
bool shiftDown = false;
bool controlDown = false;
bool menuDown = false;

bool* TrackedKey(int virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT: return &shiftDown;
    case VK_CONTROL: return &controlDown;
    case VK_MENU: return &menuDown;
    default: return nullptr;
    }
}

void TrackKeys(const MSG& message) {
    bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    if (!down && !up) {
        return;
    }
    if (bool* key = TrackedKey(message.wParam)) {
        *key = down;
    }
}

bool AimedAt(HWND target, HWND window) {
    return target == window || (target != nullptr && target->parent == window);
}

// The oldest posted message, else a paint, else nothing. The backend polls
// once when nothing is posted.
bool NextMessage(MSG* message, bool remove) {
    if (queue.empty()) {
        ActiveBackend().PollInput();
    }
    if (!queue.empty()) {
        *message = queue.front();
        if (remove) {
            queue.pop_front();
            TrackKeys(*message);
        }
        return true;
    }
    while (!paintPending.empty() && !paintPending.front()->needsPaint) {
        paintPending.erase(paintPending.begin());  // painted meanwhile
    }
    if (!paintPending.empty()) {
        *message = MSG{paintPending.front(), WM_PAINT, 0, 0, messageClock, {0, 0}};
        if (remove) {
            paintPending.erase(paintPending.begin());
        }
        return true;
    }
    return false;
}

// The character that a key press produces, 0 when the key has none. Letters
// follow the Shift state; digits and the control keys are fixed.
WPARAM CharacterOfKey(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
        return virtualKey;
    default:
        break;
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return virtualKey;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return GetKeyState(VK_SHIFT) < 0 ? virtualKey : virtualKey + ('a' - 'A');
    }
    return 0;
}

}  // namespace

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue.push_back(MSG{window, message, wParam, lParam, ++messageClock, {0, 0}});
    return TRUE;
}

BOOL TakeMessage(MSG* message) {
    return NextMessage(message, true) ? TRUE : FALSE;
}

void SchedulePaint(HWND window) {
    if (std::find(paintPending.begin(), paintPending.end(), window) == paintPending.end()) {
        paintPending.push_back(window);
    }
}

void EndPumpRun() {
    pumpRunActive = false;
}

void ResetMessageQueue() {
    queue.clear();
    paintPending.clear();
    pumpRunActive = false;
    pumpRuns = 0;
    shiftDown = controlDown = menuDown = false;
}

namespace {

const GlobalsReset globalsReset(ResetMessageQueue);

}  // namespace

void DropMessagesFor(HWND window) {
    std::erase_if(queue, [window](const MSG& message) { return AimedAt(message.hwnd, window); });
    std::erase_if(paintPending, [window](HWND pending) { return AimedAt(pending, window); });
}

bool QueueKeyDown(int virtualKey) {
    bool* key = TrackedKey(virtualKey);
    return key != nullptr && *key;
}

// The task's messages in order, whatever window they are aimed at: the
// window and range filters are not applied (the core passes none).
// PM_REMOVE takes the message out; without it, it stays first in line.
BOOL PeekMessage(MSG* message, HWND /*window*/, UINT /*first*/, UINT /*last*/, UINT removeFlags) {
    if (!pumpRunActive) {
        pumpRunActive = true;
        ActiveBackend().PumpRunStarting(++pumpRuns);
    }
    if (NextMessage(message, (removeFlags & PM_REMOVE) != 0)) {
        return TRUE;
    }
    pumpRunActive = false;
    return FALSE;
}

// The press of a character key (WM_KEYDOWN) gets its WM_CHAR, Alt+key
// (WM_SYSKEYDOWN) its WM_SYSCHAR, with the same window and lParam. The
// character is the next message taken, ahead of anything posted earlier.
BOOL TranslateMessage(const MSG* message) {
    UINT charMessage;
    if (message->message == WM_KEYDOWN) {
        charMessage = WM_CHAR;
    } else if (message->message == WM_SYSKEYDOWN) {
        charMessage = WM_SYSCHAR;
    } else {
        return FALSE;
    }
    WPARAM character = CharacterOfKey(message->wParam);
    if (character == 0) {
        return FALSE;
    }
    queue.push_front(MSG{message->hwnd, charMessage, character, message->lParam,
                         message->time, message->pt});
    return TRUE;
}

LONG DispatchMessage(const MSG* message) {
    return DeliverMessage(message->hwnd, message->message, message->wParam, message->lParam);
}
