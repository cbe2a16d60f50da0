// The dialog manager: the template parser, the modal dialog and the
// dialog-item calls. Keyboard and mouse handling live in dialog_input.cpp.
#include "platform/dialog_manager.h"

#include <algorithm>
#include <cstring>

#include "formats/dialog_template.h"
#include "platform/backend.h"
#include "platform/message_queue.h"

namespace {

constexpr LRESULT DC_HASDEFID = 0x534B;

// Reads the template strictly inside its bounds; a read past the end marks
// the reader failed and yields zeros, so the parser checks once at the end of
// each record.
class TemplateReader {
public:
    TemplateReader(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool failed() const { return failed_; }

    BYTE Byte() {
        if (pos_ >= size_) {
            failed_ = true;
            return 0;
        }
        return bytes_[pos_++];
    }
    WORD Word() {
        BYTE low = Byte();
        return static_cast<WORD>(low | (Byte() << 8));
    }
    DWORD Dword() {
        WORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    // A NUL-terminated string; the NUL is consumed.
    std::string String() {
        std::string text;
        for (BYTE c = Byte(); c != 0; c = Byte()) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }
    // The menu and class fields of the header: 0 for none, 0xFF and a
    // 16-bit ordinal, or a name.
    void SkipNameOrOrdinal() {
        BYTE first = Byte();
        if (first == 0xFF) {
            Word();
        } else if (first != 0) {
            String();
        }
    }
    void Skip(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Byte();
        }
    }

private:
    const BYTE* bytes_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// One control record: x, y, cx, cy, id (16-bit each), style (32-bit), the
// class byte, the text, the length of the creation data and the data.
std::unique_ptr<Window> ReadControl(TemplateReader& reader, Window& dialog) {
    auto control = std::make_unique<Window>();
    control->x = reader.Word();
    control->y = reader.Word();
    control->cx = reader.Word();
    control->cy = reader.Word();
    control->id = reader.Word();
    control->style = reader.Dword();
    switch (reader.Byte()) {
    case ClassButton: control->kind = ControlKind::Button; break;
    case ClassEdit: control->kind = ControlKind::Edit; break;
    case ClassStatic: control->kind = ControlKind::Static; break;
    default: return nullptr;  // a class this window system does not have
    }
    control->text = reader.String();
    reader.Skip(reader.Byte());
    if (reader.failed()) {
        return nullptr;
    }
    control->visible = (control->style & WS_VISIBLE) != 0;
    control->enabled = (control->style & WS_DISABLED) == 0;
    control->parent = &dialog;
    return control;
}

// Windows' rounding of dialog units to pixels: value * base / units,
// rounded to nearest.
int MulDiv(int value, int base, int units) {
    int product = value * base;
    return product >= 0 ? (product + units / 2) / units : -((-product + units / 2) / units);
}

bool TakesTabFocus(const Window& control) {
    return control.visible && control.enabled && (control.style & WS_TABSTOP) != 0;
}

void FocusFirstTabStop(Window& dialog) {
    for (auto& control : dialog.controls) {
        if (TakesTabFocus(*control)) {
            SetDialogFocus(dialog, control.get());
            return;
        }
    }
}

// A control that is hidden or disabled gives the focus to the next one.
void ReleaseFocus(Window& control) {
    Window* dialog = control.parent;
    if (dialog != nullptr && dialog->focus == &control) {
        MoveFocus(*dialog, +1);
        if (dialog->focus == &control) {
            SetDialogFocus(*dialog, nullptr);
        }
    }
}

void RunModalLoop(Window& dialog) {
    while (!dialog.ended) {
        MSG message;
        if (TakeMessage(&message)) {
            TranslateMessage(&message);
            if (!HandleDialogKey(dialog, message)) {
                DispatchMessage(&message);
            }
        } else {
            ActiveBackend().WaitForInput(dialog);
        }
    }
}

// Messages to the dialog window itself.
LRESULT DialogMessage(Window& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case DM_SETDEFID:
        if (dialog.defaultId != wParam) {
            dialog.defaultId = wParam;
            NotifyChange(dialog, WindowChange::Default);
        }
        return TRUE;
    case DM_GETDEFID:
        return dialog.defaultId == 0 ? 0 : (DC_HASDEFID << 16) | dialog.defaultId;
    default:
        return DeliverMessage(&dialog, message, wParam, lParam);
    }
}

// Messages to a control: the button and edit messages, the rest to its
// ordinary handling.
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam) {
    bool button = control.kind == ControlKind::Button;
    if (button && message == BM_GETCHECK) {
        return control.checked ? 1 : 0;
    }
    if (button && message == BM_SETCHECK) {
        if (control.checked != (wParam != 0)) {
            control.checked = wParam != 0;
            NotifyChange(control, WindowChange::Check);
        }
        return 0;
    }
    if (button && message == BM_SETSTYLE) {
        control.style = (control.style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK);
        NotifyChange(control, WindowChange::Style);
        return 0;
    }
    if (control.kind == ControlKind::Edit && message == EM_LIMITTEXT) {
        control.textLimit = wParam == 0 ? DefaultEditLimit : wParam;
        return 0;
    }
    return DeliverMessage(&control, message, wParam, lParam);
}

}  // namespace

// ------------------------------------------------------------ the template

// Header: style (32-bit), the number of controls (8-bit), x, y, cx, cy
// (16-bit), menu, window class, caption, and with DS_SETFONT the font's
// point size (16-bit) and face name; then the control records.
std::unique_ptr<Window> CreateDialogFromTemplate(const BYTE* templateBytes, size_t size) {
    TemplateReader reader(templateBytes, size);
    auto dialog = std::make_unique<Window>();
    dialog->style = reader.Dword();
    int count = reader.Byte();
    dialog->x = reader.Word();
    dialog->y = reader.Word();
    dialog->cx = reader.Word();
    dialog->cy = reader.Word();
    reader.SkipNameOrOrdinal();  // menu
    reader.SkipNameOrOrdinal();  // window class
    dialog->text = reader.String();
    if (dialog->style & DS_SETFONT) {
        dialog->fontSize = reader.Word();
        dialog->fontName = reader.String();
    }
    if (reader.failed()) {
        return nullptr;
    }
    dialog->visible = (dialog->style & WS_VISIBLE) != 0;
    dialog->left = MulDiv(dialog->x, BaseUnitX, 4);
    dialog->top = MulDiv(dialog->y, BaseUnitY, 8);
    for (int i = 0; i < count; ++i) {
        auto control = ReadControl(reader, *dialog);
        if (!control) {
            return nullptr;
        }
        if (dialog->defaultId == 0 && control->IsDefaultPushButton()) {
            dialog->defaultId = control->id;
        }
        dialog->controls.push_back(std::move(control));
    }
    return dialog;
}

RECT WindowScreenRect(const Window& window) {
    int left, top, width, height;
    if (window.parent == nullptr) {
        left = window.left;
        top = window.top;
        width = MulDiv(window.cx, BaseUnitX, 4) + 2 * FrameWidth;
        height = MulDiv(window.cy, BaseUnitY, 8) + CaptionHeight + 2 * FrameWidth;
    } else {
        left = window.parent->left + FrameWidth + MulDiv(window.x, BaseUnitX, 4);
        top = window.parent->top + FrameWidth + CaptionHeight + MulDiv(window.y, BaseUnitY, 8);
        width = MulDiv(window.cx, BaseUnitX, 4);
        height = MulDiv(window.cy, BaseUnitY, 8);
    }
    return RECT{static_cast<int16_t>(left), static_cast<int16_t>(top),
                static_cast<int16_t>(left + width), static_cast<int16_t>(top + height)};
}

// ------------------------------------------------------ platform internals

void NotifyChange(const Window& window, WindowChange change) {
    const Window& dialog = window.parent != nullptr ? *window.parent : window;
    if (dialog.opened) {
        ActiveBackend().WindowChanged(window, change);
    }
}

Window* FindControl(const Window& dialog, int id) {
    for (const auto& control : dialog.controls) {
        if (control->id == id) {
            return control.get();
        }
    }
    return nullptr;
}

void SetDialogFocus(Window& dialog, Window* control) {
    if (dialog.focus == control) {
        return;
    }
    dialog.focus = control;
    if (control != nullptr && control->kind == ControlKind::Edit) {
        control->caret = control->text.size();
    }
    NotifyChange(dialog, WindowChange::Focus);
}

void MoveFocus(Window& dialog, int step) {
    auto& controls = dialog.controls;
    int count = static_cast<int>(controls.size());
    auto current = std::find_if(controls.begin(), controls.end(),
                                [&](const auto& c) { return c.get() == dialog.focus; });
    int start = current == controls.end() ? (step > 0 ? -1 : count)
                                          : static_cast<int>(current - controls.begin());
    for (int i = 1; i <= count; ++i) {
        int index = ((start + step * i) % count + count) % count;
        if (TakesTabFocus(*controls[index])) {
            SetDialogFocus(dialog, controls[index].get());
            return;
        }
    }
}

void SendCommand(Window& dialog, int id) {
    if (dialog.procedure != nullptr) {
        dialog.procedure(&dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
}

// ------------------------------------------------------------ the dialog

// Creates the dialog from the template block, lets the procedure initialise
// it (a non-zero answer to WM_INITDIALOG puts the focus on the first control
// that takes it), shows it, and runs the modal loop until EndDialog. Returns
// EndDialog's result, or -1 when the template cannot be used.
int DialogBoxIndirect(HINSTANCE /*instance*/, HGLOBAL templateBlock, HWND owner,
                      DLGPROC dialogProc) {
    auto* bytes = static_cast<const BYTE*>(GlobalLock(templateBlock));
    if (bytes == nullptr) {
        return -1;
    }
    std::unique_ptr<Window> dialog = CreateDialogFromTemplate(bytes, DialogTemplateBlockSize);
    GlobalUnlock(templateBlock);
    if (!dialog) {
        return -1;
    }
    dialog->procedure = dialogProc;
    dialog->owner = owner;
    if (dialogProc(dialog.get(), WM_INITDIALOG, 0, 0) != 0 && dialog->focus == nullptr) {
        FocusFirstTabStop(*dialog);
    }
    if (!dialog->ended) {
        dialog->opened = true;
        ActiveBackend().DialogOpened(*dialog);
        RunModalLoop(*dialog);
        ActiveBackend().DialogEnded(*dialog, dialog->result);
    }
    DropMessagesFor(dialog.get());
    return dialog->result;
}

BOOL EndDialog(HWND dialog, int result) {
    if (dialog == nullptr || dialog->parent != nullptr) {
        return FALSE;
    }
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    return dialog == nullptr ? nullptr : FindControl(*dialog, id);
}

// A program's change of an edit field's text puts the caret at the start,
// and is not bounded by EM_LIMITTEXT (the limit is on what the user types).
void SetWindowText(HWND window, const char* text) {
    if (window == nullptr) {
        return;
    }
    window->text = text;
    window->caret = 0;
    NotifyChange(*window, WindowChange::Text);
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
    SetWindowText(GetDlgItem(dialog, id), text);
}

// Copies at most size - 1 characters and the NUL; returns the count copied.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (size <= 0) {
        return 0;
    }
    size_t count = control == nullptr ? 0 : std::min(control->text.size(), size_t(size - 1));
    if (count > 0) {
        std::memcpy(buffer, control->text.data(), count);
    }
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// The dialog-item message numbers overlap (BM_SETCHECK and DM_SETDEFID are
// both 0x0401): they are told apart by the window they are sent to.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    if (window->parent == nullptr) {
        return DialogMessage(*window, message, wParam, lParam);
    }
    return ControlMessage(*window, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

// Returns TRUE when the window was visible before.
BOOL ShowWindow(HWND window, int showCommand) {
    if (window == nullptr) {
        return FALSE;
    }
    bool wasVisible = window->visible;
    window->visible = showCommand != SW_HIDE;
    if (window->visible != wasVisible) {
        NotifyChange(*window, WindowChange::Visible);
        if (!window->visible) {
            ReleaseFocus(*window);
        }
    }
    return wasVisible ? TRUE : FALSE;
}

// Returns TRUE when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) {
    if (window == nullptr) {
        return FALSE;
    }
    bool wasEnabled = window->enabled;
    window->enabled = enable != 0;
    if (window->enabled != wasEnabled) {
        NotifyChange(*window, WindowChange::Enabled);
        if (!window->enabled) {
            ReleaseFocus(*window);
        }
    }
    return wasEnabled ? FALSE : TRUE;
}

void GetWindowRect(HWND window, RECT* rect) {
    if (window != nullptr) {
        *rect = WindowScreenRect(*window);
    }
}

// Moves the dialog (screen pixels) unless SWP_NOMOVE. Windows keep the size
// their template gives; the Z order has one window and nothing to change.
BOOL SetWindowPos(HWND window, HWND /*insertAfter*/, int x, int y, int /*cx*/, int /*cy*/,
                  UINT flags) {
    if (window == nullptr || window->parent != nullptr) {
        return FALSE;
    }
    if (!(flags & SWP_NOMOVE) && (window->left != x || window->top != y)) {
        window->left = x;
        window->top = y;
        NotifyChange(*window, WindowChange::Moved);
    }
    return TRUE;
}

// The whole window is invalidated whatever the rectangle; it is painted when
// a WM_PAINT for it is dispatched.
void InvalidateRect(HWND window, const RECT* /*rect*/, BOOL /*erase*/) {
    if (window == nullptr) {
        return;
    }
    window->needsPaint = true;
    SchedulePaint(window);
    NotifyChange(*window, WindowChange::Invalidated);
}

// A control's parent is its dialog; the dialog's is its owner.
HWND GetParent(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    return window->parent != nullptr ? window->parent : window->owner;
}
