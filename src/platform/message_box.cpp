// Message boxes: the backend shows them; the rules about their buttons are
// shared here.
#include <vector>

#include "platform/backend.h"
#include "platform/message_queue.h"

namespace {

// The buttons of a box, left to right. Types this program never asks for
// show an OK button.
std::vector<int> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK};
    }
}

}  // namespace

int MessageBoxDefaultAnswer(UINT type) {
    std::vector<int> buttons = ButtonsOf(type);
    size_t index = (type & MB_DEFMASK) >> 8;  // MB_DEFBUTTON1 is 0
    return index < buttons.size() ? buttons[index] : buttons.front();
}

bool MessageBoxOffers(UINT type, int answer) {
    for (int button : ButtonsOf(type)) {
        if (button == answer) {
            return true;
        }
    }
    return false;
}

// Shows the box modally through the backend and returns the button chosen.
// A box ends the current run of the message pump.
int MessageBox(HWND owner, const char* text, const char* title, UINT type) {
    EndPumpRun();
    MessageBoxRequest box{owner, text != nullptr ? text : "", title != nullptr ? title : "", type};
    int answer = ActiveBackend().RunMessageBox(box);
    return MessageBoxOffers(type, answer) ? answer : MessageBoxDefaultAnswer(type);
}
