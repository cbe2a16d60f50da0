// Keyboard and mouse in a dialog, shared by every backend.
//
// Keys arrive aimed at the control in focus (or at the dialog). The
// dialog's own keys belong to its modal loop (HandleDialogKey), never to
// DispatchMessage, so that a message pump that dispatches (the one that runs
// while files are written) can never move the focus or press a button:
//   Tab / Shift+Tab   focus to the next / previous tab stop
//   Enter             the focused push button, else the default button
//                     (DM_SETDEFID; IDOK when there is none)
//   Esc               command 2, as the window's Close command
//   Space             clicks the focused button
//   Alt+letter        the control whose text marks that letter with "&"
//   letter            the same, unless the focus is in an edit field
// The edit field's own keys are its window handling, behind DispatchMessage:
//   editing keys      in the focused edit field: characters, Backspace,
//                     Delete, Home, End, Left, Right
// A mnemonic on a static label activates the control after it. When several
// controls share a mnemonic, the key moves the focus among them instead of
// clicking. Disabled and hidden controls do not react.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/charsets.h"
#include "platform/dialog_manager.h"

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool Reacts(const Window& control) {
    return control.visible && control.enabled;
}

Window& DialogOf(Window& window) {
    return window.parent != nullptr ? *window.parent : window;
}

// A click on a button: an automatic check box toggles itself first; the
// dialog then gets WM_COMMAND with the button's id.
void Click(Window& control) {
    Window& dialog = DialogOf(control);
    if (!Reacts(control) || control.kind == ControlKind::Static) {
        return;
    }
    SetDialogFocus(dialog, &control);
    if (control.kind != ControlKind::Button) {
        return;
    }
    if ((control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        control.checked = !control.checked;
        NotifyChange(control, WindowChange::Check);
    }
    SendCommand(dialog, control.id);
}

// A command for a button id, unless that button exists and is disabled.
void CommandUnlessDisabled(Window& dialog, int id) {
    Window* button = FindControl(dialog, id);
    if (button == nullptr || button->enabled) {
        SendCommand(dialog, id);
    }
}

void Enter(Window& dialog) {
    Window* focus = dialog.focus;
    if (focus != nullptr && focus->kind == ControlKind::Button && !focus->IsCheckBox()) {
        Click(*focus);
        return;
    }
    CommandUnlessDisabled(dialog, dialog.defaultId != 0 ? dialog.defaultId : IDOK);
}

// The control a mnemonic leads to: itself, or for a static label the next
// control that is not a static one.
Window* MnemonicTarget(Window& dialog, size_t index) {
    for (size_t i = index; i < dialog.controls.size(); ++i) {
        Window& control = *dialog.controls[i];
        if (control.kind != ControlKind::Static) {
            return Reacts(control) ? &control : nullptr;
        }
    }
    return nullptr;
}

void Mnemonic(Window& dialog, char letter) {
    std::vector<Window*> targets;
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const Window& control = *dialog.controls[i];
        if (control.visible && MnemonicOf(control.text) == Upper(letter)) {
            if (Window* target = MnemonicTarget(dialog, i)) {
                targets.push_back(target);
            }
        }
    }
    if (targets.size() == 1) {
        if (targets[0]->kind == ControlKind::Button) {
            Click(*targets[0]);
        } else {
            SetDialogFocus(dialog, targets[0]);
        }
    } else if (!targets.empty()) {
        size_t next = 0;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i] == dialog.focus) {
                next = (i + 1) % targets.size();
            }
        }
        SetDialogFocus(dialog, targets[next]);
    }
}

// ---------------------------------------------------------- edit fields

void EditChanged(Window& edit) {
    NotifyChange(edit, WindowChange::Text);
}

void MoveCaret(Window& edit, size_t caret) {
    if (edit.caret != caret) {
        edit.caret = caret;
        NotifyChange(edit, WindowChange::Caret);
    }
}

// In UTF-8 mode the caret, Delete and Backspace step over a character's
// whole sequence, so that no edit leaves a part of one; in the classic
// mode a character is a byte.
bool IsContinuationByte(char byte) {
    return CharsetsAreUtf8() && (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

size_t NextCharacter(const std::string& text, size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) {
        ++at;
    }
    return at;
}

size_t PreviousCharacter(const std::string& text, size_t at) {
    if (at == 0) {
        return 0;
    }
    --at;
    while (at > 0 && IsContinuationByte(text[at])) {
        --at;
    }
    return at;
}

// The bytes of the UTF-8 sequence that starts with lead.
size_t SequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// Whether a typed byte fits: in UTF-8 mode a sequence's first byte makes
// room for all of it, and its other bytes go only where they complete the
// sequence before the caret.
bool TypedByteFits(const Window& edit, unsigned char byte) {
    const size_t size = edit.text.size();
    if (!CharsetsAreUtf8() || byte < 0x80) {
        return size < edit.textLimit;
    }
    if ((byte & 0xC0) != 0x80) {
        return size + SequenceLength(byte) <= edit.textLimit;
    }
    const size_t caret = std::min(edit.caret, size);
    size_t lead = caret;
    while (lead > 0 && IsContinuationByte(edit.text[lead - 1])) {
        --lead;
    }
    if (lead == 0 || static_cast<unsigned char>(edit.text[lead - 1]) < 0xC0) {
        return false;
    }
    const size_t have = caret - lead + 1;
    return have < SequenceLength(static_cast<unsigned char>(edit.text[lead - 1])) && size < edit.textLimit;
}

bool IsEditingKey(WPARAM virtualKey) {
    return virtualKey == VK_DELETE || virtualKey == VK_HOME || virtualKey == VK_END || virtualKey == VK_LEFT ||
           virtualKey == VK_RIGHT;
}

// Editing keys; false for a key that is not one.
bool EditKey(Window& edit, WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_DELETE:
        if (edit.caret < edit.text.size()) {
            edit.text.erase(edit.caret, NextCharacter(edit.text, edit.caret) - edit.caret);
            EditChanged(edit);
        }
        return true;
    case VK_HOME: MoveCaret(edit, 0); return true;
    case VK_END: MoveCaret(edit, edit.text.size()); return true;
    case VK_LEFT: MoveCaret(edit, PreviousCharacter(edit.text, edit.caret)); return true;
    case VK_RIGHT: MoveCaret(edit, NextCharacter(edit.text, edit.caret)); return true;
    default: return false;
    }
}

// A typed character: Backspace removes the one before the caret, a printable
// one is inserted while the text is below its limit.
void EditCharacter(Window& edit, unsigned char character) {
    if (character == VK_BACK) {
        if (edit.caret > 0) {
            const size_t start = PreviousCharacter(edit.text, edit.caret);
            edit.text.erase(start, edit.caret - start);
            edit.caret = start;
            EditChanged(edit);
        }
    } else if (character >= 0x20 && character != 0x7F && TypedByteFits(edit, character)) {
        edit.text.insert(edit.caret++, 1, static_cast<char>(character));
        EditChanged(edit);
    }
}

bool IsEditInFocus(const Window& dialog, const Window& target) {
    return dialog.focus == &target && target.kind == ControlKind::Edit && Reacts(target);
}

// A dialog key; false for a key the dialog leaves alone.
bool DialogKeyDown(Window& dialog, Window& target, WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_TAB: MoveFocus(dialog, GetKeyState(VK_SHIFT) < 0 ? -1 : +1); return true;
    case VK_RETURN: Enter(dialog); return true;
    case VK_ESCAPE: CommandUnlessDisabled(dialog, IDCANCEL); return true;
    case VK_SPACE:
        if (dialog.focus == &target && target.kind == ControlKind::Button) {
            Click(target);
        }
        return true;
    default: return false;
    }
}

}  // namespace

// The dialog's keyboard handling, as its modal loop runs it for each message
// before dispatching: true when the message was the dialog's own key (and has
// been acted on), false when it is to be dispatched. Keys that the focused
// edit field takes are left to it.
bool HandleDialogKey(Window& dialog, const MSG& message) {
    if (message.hwnd == nullptr || &DialogOf(*message.hwnd) != &dialog) {
        return false;
    }
    Window& target = *message.hwnd;
    const bool editTakes = IsEditInFocus(dialog, target);
    switch (message.message) {
    case WM_KEYDOWN:
        return !(editTakes && IsEditingKey(message.wParam)) && DialogKeyDown(dialog, target, message.wParam);
    case WM_CHAR:
        if (editTakes || message.wParam <= 0x20 || message.wParam == 0x7F) {
            return false;
        }
        Mnemonic(dialog, static_cast<char>(message.wParam));
        return true;
    case WM_SYSCHAR:
        Mnemonic(dialog, static_cast<char>(message.wParam));
        return true;
    default: return false;
    }
}

char MnemonicOf(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return Upper(text[i + 1]);
            }
            ++i;  // "&&" is a literal ampersand
        }
    }
    return 0;
}

// A message aimed at the dialog goes to the dialog procedure first; what it
// leaves (answer 0) gets the dialog's own handling.
LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    Window& dialog = DialogOf(*window);
    if (window == &dialog && dialog.procedure != nullptr &&
        dialog.procedure(window, message, wParam, lParam) != 0) {
        return TRUE;
    }
    switch (message) {
    case WM_PAINT:
        window->needsPaint = false;
        ActiveBackend().Paint(*window);
        break;
    case WM_KEYDOWN:
        if (IsEditInFocus(dialog, *window)) {
            EditKey(*window, wParam);
        }
        break;
    case WM_CHAR:
        if (IsEditInFocus(dialog, *window)) {
            EditCharacter(*window, static_cast<unsigned char>(wParam));
        }
        break;
    case WM_LBUTTONDOWN:
        if (window != &dialog) {
            Click(*window);
        }
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendCommand(dialog, IDCANCEL);
        }
        break;
    case WM_CLOSE: SendCommand(dialog, IDCANCEL); break;
    default: break;
    }
    return 0;
}

void UserReplaceText(Window& edit, std::string_view text) {
    if (edit.kind != ControlKind::Edit || !Reacts(edit)) {
        return;
    }
    edit.text = text.substr(0, edit.textLimit);
    edit.caret = edit.text.size();
    EditChanged(edit);
}
