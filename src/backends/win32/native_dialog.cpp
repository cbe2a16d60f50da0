// user32 for the Windows backend (see native_dialog.h).
//
// The 32-bit template is written into a DWORD-aligned block: DLGTEMPLATE,
// no menu, the standard dialog class, the title, the font (point size and
// face name) when DS_SETFONT is set; then per control a DWORD-aligned
// DLGITEMTEMPLATE, the control's class as an atom (0x0080 button, 0x0081
// edit, 0x0082 static), its text and no creation data. Strings are UTF-16
// and NUL-terminated.
#include "backends/win32/native_dialog.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "formats/utf16.h"

namespace {

constexpr WORD ButtonAtom = 0x0080;
constexpr WORD EditAtom = 0x0081;
constexpr WORD StaticAtom = 0x0082;

std::wstring Wide(const std::string& utf8) {
    return Utf16FromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
    return Utf8FromUtf16(wide);
}

class TemplateWriter {
public:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Short(int value) { Word(static_cast<WORD>(static_cast<short>(value))); }
    void Text(const std::string& utf8) {
        for (wchar_t c : Wide(utf8)) {
            Word(static_cast<WORD>(c));
        }
        Word(0);
    }
    void AlignDword() {
        if (words_.size() % 2 != 0) {
            Word(0);
        }
    }
    const WORD* Data() const { return words_.data(); }

private:
    std::vector<WORD> words_;
};

// The native side of one open dialog.
struct OpenDialogState {
    native::DialogEvents* events = nullptr;
    bool mirroring = false;  // a change from the portable side is being shown
};

std::map<HWND, OpenDialogState> openDialogs;
HWND activeDialog = nullptr;  // the one IsDialogMessage serves
bool waitCursor = false;      // the busy cursor stays while the mouse moves

OpenDialogState* StateOf(HWND dialog) {
    const auto found = openDialogs.find(dialog);
    return found == openDialogs.end() ? nullptr : &found->second;
}

// An event may come from a message that another program sent (BM_CLICK,
// WM_SETTEXT): Windows handles those inside GetMessageW, which goes on
// waiting. A message of our own makes it return, so that the modal loop
// sees the window messages the event posted.
void WakeModalLoop() {
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

// The dialog procedure of the native dialog: the notification code in the
// high word of WM_COMMAND stays here; the portable side hears of clicks and
// edits by id alone.
INT_PTR CALLBACK NativeDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    OpenDialogState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        return FALSE;  // the portable side gives the focus
    case WM_COMMAND: {
        if (state == nullptr || state->mirroring) {
            return TRUE;
        }
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (code == BN_CLICKED) {
            HWND control = GetDlgItem(dialog, id);
            if (control == nullptr && id == IDCANCEL) {
                state->events->CloseAsked();  // Esc
            } else if (control != nullptr) {
                state->events->Clicked(id);
            }
            WakeModalLoop();
        } else if (code == EN_CHANGE) {
            HWND control = GetDlgItem(dialog, id);
            std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
            state->events->Edited(id, Utf8(text));
            WakeModalLoop();
        }
        return TRUE;
    }
    case WM_SETCURSOR:
        if (!waitCursor) {
            return FALSE;
        }
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_CLOSE:
        if (state != nullptr) {
            state->events->CloseAsked();
            WakeModalLoop();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

HWND Item(native::DialogHandle dialog, int id) {
    HWND window = static_cast<HWND>(dialog);
    return id == 0 ? window : GetDlgItem(window, id);
}

// Runs a change of the portable state on the native dialog without
// reporting it back as the user's.
template <typename Change>
void Mirror(native::DialogHandle dialog, Change change) {
    OpenDialogState* state = StateOf(static_cast<HWND>(dialog));
    if (state != nullptr) {
        state->mirroring = true;
    }
    change();
    if (state != nullptr) {
        state->mirroring = false;
    }
}

void Dispatch(MSG& message) {
    if (activeDialog != nullptr && IsDialogMessageW(activeDialog, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

namespace native {

DialogHandle OpenDialog(const DialogTemplate& dialog, DialogEvents& events) {
    TemplateWriter out;
    out.Dword(dialog.style);
    out.Dword(0);  // extended style
    out.Word(static_cast<WORD>(dialog.controls.size()));
    out.Short(dialog.x);
    out.Short(dialog.y);
    out.Short(dialog.cx);
    out.Short(dialog.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the standard dialog class
    out.Text(dialog.title);
    if (dialog.style & DS_SETFONT) {
        out.Word(static_cast<WORD>(dialog.fontSize));
        out.Text(dialog.fontName);
    }
    for (const ControlTemplate& control : dialog.controls) {
        out.AlignDword();
        DWORD style = control.style;
        if (control.kind == ControlClass::Button && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_CHECKBOX;  // the portable state checks it
        }
        out.Dword(style);
        out.Dword(0);
        out.Short(control.x);
        out.Short(control.y);
        out.Short(control.cx);
        out.Short(control.cy);
        out.Word(static_cast<WORD>(control.id));
        out.Word(0xFFFF);
        out.Word(control.kind == ControlClass::Button ? ButtonAtom
                 : control.kind == ControlClass::Edit ? EditAtom : StaticAtom);
        out.Text(control.text);
        out.Word(0);  // no creation data
    }
    HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(out.Data()), nullptr,
                                             NativeDialogProcedure, 0);
    if (window == nullptr) {
        return nullptr;
    }
    openDialogs[window].events = &events;
    activeDialog = window;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}

void CloseDialog(DialogHandle dialog) {
    HWND window = static_cast<HWND>(dialog);
    openDialogs.erase(window);
    if (activeDialog == window) {
        activeDialog = nullptr;
    }
    DestroyWindow(window);
}

void SetText(DialogHandle dialog, int id, const std::string& text) {
    Mirror(dialog, [&] {
        HWND item = Item(dialog, id);
        const std::wstring wide = Wide(text);
        std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
        shown.resize(static_cast<size_t>(GetWindowTextW(item, shown.data(), static_cast<int>(shown.size()))));
        if (shown != wide) {
            SetWindowTextW(item, wide.c_str());
        }
    });
}

void SetCheck(DialogHandle dialog, int id, bool checked) {
    Mirror(dialog, [&] { SendMessageW(Item(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); });
}

void SetEnabled(DialogHandle dialog, int id, bool enabled) {
    Mirror(dialog, [&] { EnableWindow(Item(dialog, id), enabled); });
}

void SetVisible(DialogHandle dialog, int id, bool visible) {
    Mirror(dialog, [&] { ShowWindow(Item(dialog, id), visible ? SW_SHOW : SW_HIDE); });
}

// The default push button: DM_SETDEFID, and the buttons' styles to match.
void SetDefault(DialogHandle dialog, int id) {
    Mirror(dialog, [&] {
        HWND window = static_cast<HWND>(dialog);
        const LRESULT previous = SendMessageW(window, DM_GETDEFID, 0, 0);
        if (HIWORD(previous) == DC_HASDEFID && LOWORD(previous) != id) {
            SendMessageW(GetDlgItem(window, LOWORD(previous)), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
        SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(id), 0);
        SendMessageW(GetDlgItem(window, id), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    });
}

void SetFocus(DialogHandle dialog, int id) {
    Mirror(dialog, [&] {
        if (HWND item = Item(dialog, id)) {
            ::SetFocus(item);
        }
    });
}

void PlaceDialog(DialogHandle dialog, int centreX, int centreY) {
    HWND window = static_cast<HWND>(dialog);
    RECT own;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(window, &own) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return;
    }
    const RECT& work = monitor.rcWork;
    // One axis: the point carried from [0, screen) to the work area, the
    // window around it, then moved back inside where it sticks out.
    const auto place = [](int point, int screen, long from, long to, long size) {
        const long span = to - from;
        long start = from + (screen > 0 ? MulDiv(point, span, screen) : span / 2) - size / 2;
        start = size <= span ? std::max(from, std::min(start, to - size)) : from;
        return static_cast<int>(start);
    };
    const int left = place(centreX, ScreenWidth(), work.left, work.right, own.right - own.left);
    const int top = place(centreY, ScreenHeight(), work.top, work.bottom, own.bottom - own.top);
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WaitAndDispatch() {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) > 0) {
        Dispatch(message);
    }
}

void DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        Dispatch(message);
    }
}

int ShowMessageBox(DialogHandle owner, const std::string& text, const std::string& title, unsigned type) {
    return MessageBoxW(static_cast<HWND>(owner), Wide(text).c_str(), Wide(title).c_str(), type);
}

void SetWaitCursor(bool wait) {
    waitCursor = wait;
    SetCursor(LoadCursorA(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

bool KeyDown(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

int ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}

int ScreenHeight() {
    return GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace native
