#include "ui/progress.h"

#include "fileio/path_base_name.h"
#include "platform/abort_frame.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"
#include "ui/main_dialog.h"

namespace {


enum class MessageKind { Cursor, Input, Ordinary };

struct MessageSort {
    UINT message;
    MessageKind kind;
};

// Messages the pump does not dispatch while an unzip runs: mouse movement
// keeps the busy cursor, and input aimed at the dialog asks the abort
// question instead of acting. System keys (WM_SYSKEYDOWN, and WM_SYSCHAR,
// a letter typed with Alt) are no such input: they are dispatched as usual
// and ask nothing. A dialog's mnemonics belong to its modal loop, never to
// DispatchMessage, so Alt with a button's letter does not act either.
const MessageSort SortedMessages[] = {
    {WM_SETCURSOR, MessageKind::Cursor},
    {WM_NCMOUSEMOVE, MessageKind::Cursor},
    {WM_MOUSEMOVE, MessageKind::Cursor},
    {WM_VKEYTOITEM, MessageKind::Input},
    {WM_NCLBUTTONDOWN, MessageKind::Input},
    {WM_NCLBUTTONDBLCLK, MessageKind::Input},
    {WM_KEYDOWN, MessageKind::Input},
    {WM_CHAR, MessageKind::Input},
    {WM_LBUTTONDOWN, MessageKind::Input},
    {WM_LBUTTONDBLCLK, MessageKind::Input},
};

MessageKind KindOf(UINT message) {
    for (const MessageSort& sort : SortedMessages) {
        if (sort.message == message) {
            return sort.kind;
        }
    }
    return MessageKind::Ordinary;
}

bool AimedAtDialog(HWND window) {
    return window == state.dialogWindow || GetParent(window) == state.dialogWindow;
}

class DialogDisplay final : public WalkDisplay {
public:
    void SetStockCursor(UINT cursor) override { ::SetStockCursor(cursor); }
    void ShowEntryStatus() override { ::ShowEntryStatus(); }
};

DialogDisplay dialogDisplay;

}  // namespace

void SetStockCursor(UINT cursor) {
    SetCursor(LoadCursor(0, cursor));
}

// "Unzipping" and the entry's base name in the status line, whole. The
// control is painted at the next pump.
void ShowEntryStatus() {
    char status[MessageTextSize];
    wsprintf(status, sizeof status, TextSlot(UnzippingStatus), PathBaseName(state.entryPathDisplay));
    SetDlgItemText(state.dialogWindow, IdStatusLine, status);
    InvalidateRect(GetDlgItem(state.dialogWindow, IdStatusLine), nullptr, FALSE);
}

WalkDisplay& DialogWalkDisplay() {
    return dialogDisplay;
}

// Empties the task's queue. Returns 1 when input aimed at the dialog led to
// the abort question and the answer was Yes, 0 otherwise; after the question
// the rest of the queue waits for the next call.
uint16_t PumpMessages() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        switch (KindOf(message.message)) {
        case MessageKind::Cursor:
            SetStockCursor(IDC_WAIT);
            break;
        case MessageKind::Input:
            if (message.message == WM_CHAR && (message.lParam & 0x80000000) == 0) {
                break;
            }
            if (AimedAtDialog(message.hwnd)) {
                const int answer = MessageBox(state.dialogWindow, TextSlot(AbortQuestion), ProgramTitle,
                                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
                return answer == IDYES ? 1 : 0;
            }
            break;
        case MessageKind::Ordinary:
            TranslateMessage(&message);
            DispatchMessage(&message);
            break;
        }
    }
    return 0;
}

// A write of the output stage must have taken every staged byte; then the
// queue is pumped, and a confirmed abort unwinds.
void CheckOutputWrite(int32_t written, uint16_t staged) {
    if (written == -1 || written != staged) {
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(WriteFailed),
                 state.entryPathDisplay);
        FatalMessage(state.messageText, ExitWriteFailed);
    }
    if (PumpMessages() == 1) {
        state.exitCode = ExitAborted;
        Throw(AbortFail);
    }
}
