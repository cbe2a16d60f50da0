// The interface between the portable window system and a backend (headless,
// terminal, null). The program's entry (src/stub) chooses the backend.
//
// The portable part owns everything with state: the window objects of the
// dialog manager (dialog_manager.h) and the message queue
// (message_queue.h). A backend has three jobs:
//
//  (a) It is told what a user would see. Each notification is one event:
//      the dialog has opened, a window changed (text, check state,
//      visibility, enabled state, default button, style, focus, caret,
//      position, invalidation), a window is to be painted, the cursor shape
//      changed, a message box is to be shown and answered, a program was
//      started, the dialog ended, the process is about to exit.
//      Changes made while the dialog procedure handles WM_INITDIALOG are not
//      reported one by one: DialogOpened carries the state they produced.
//
//  (b) It supplies input. When the dialog's modal loop finds nothing to do
//      it calls WaitForInput: the headless backend runs its next script
//      action, the terminal blocks on keys and mouse. When PeekMessage finds
//      the queue empty it calls PollInput, which must not block. Input
//      becomes ordinary window messages, put in the queue with PostMessage
//      and aimed at a window:
//        - keys: WM_KEYDOWN / WM_KEYUP with the virtual key (VK_TAB,
//          VK_RETURN, VK_ESCAPE, VK_BACK, VK_DELETE, VK_HOME, VK_END,
//          VK_LEFT, VK_RIGHT, VK_SPACE, 'A'..'Z', '0'..'9') and lParam as
//          Windows sets it (repeat count 1; bit 31 clear for a press, set
//          for a release), aimed at the control in focus (the dialog when
//          none has it). TranslateMessage turns the press of a character key
//          into WM_CHAR. A character without a virtual key of its own (punctuation,
//          accented letters) is posted directly as WM_CHAR with its code in
//          the Windows character set. Alt+letter is WM_SYSCHAR with the
//          letter. Shift: post WM_KEYDOWN / WM_KEYUP of VK_SHIFT around the
//          shifted key, or report it through KeyDown.
//        - mouse: WM_LBUTTONDOWN aimed at the control under the cursor (the
//          dialog when it is over no control), WM_NCLBUTTONDOWN aimed at the
//          dialog for its title bar, WM_MOUSEMOVE / WM_NCMOUSEMOVE likewise;
//          lParam holds the point (x low word, y high word).
//        - the window's Close command: WM_SYSCOMMAND with SC_CLOSE (or
//          WM_CLOSE) aimed at the dialog.
//
//  (c) It answers what the host would: the state of a key for GetKeyState
//      and the size of the screen in pixels for GetSystemMetrics.
//
// Every call comes from the one thread of the program. No notification may
// throw; the core's abort frame never crosses a backend call.
#pragma once

#include <string_view>

#include "platform/win16.h"

struct Window;

enum class WindowChange {
    Text,         // window.text; a dialog's text is its title
    Check,        // window.checked
    Visible,      // window.visible
    Enabled,      // window.enabled
    Default,      // the dialog's defaultId (DM_SETDEFID)
    Style,        // window.style (BM_SETSTYLE: push button <-> default push button)
    Focus,        // the dialog's focus moved (the window given is the dialog)
    Caret,        // an edit field's caret moved without a change of text
    Moved,        // the dialog's left / top (SetWindowPos)
    Invalidated,  // InvalidateRect: the window will be painted at the next WM_PAINT
};

enum class StockCursor { Arrow, Wait };

struct MessageBoxRequest {
    HWND owner;              // the owner window, nullptr when none
    std::string_view text;   // Windows character set
    std::string_view title;
    UINT type;               // MB_ flags: buttons, icon, default button
};

struct ScreenSize {
    int cx;
    int cy;
};

class Backend {
public:
    virtual ~Backend() = default;

    // ---- what the user sees

    // The dialog has been created and initialised (WM_INITDIALOG handled,
    // first focus set); from now on it is on the screen.
    virtual void DialogOpened(const Window& dialog) = 0;
    // A window of an open dialog changed; see WindowChange.
    virtual void WindowChanged(const Window& window, WindowChange change) = 0;
    // A WM_PAINT for the window was dispatched: draw it now.
    virtual void Paint(const Window& window) = 0;
    // SetCursor with a stock cursor.
    virtual void CursorChanged(StockCursor shape) = 0;
    // Shows a message box modally and returns the button chosen (IDOK,
    // IDCANCEL, IDYES, IDNO), one that the box offers.
    virtual int RunMessageBox(const MessageBoxRequest& box) = 0;
    // WinExec ran: the command line (Windows character set), the current
    // directory at the time (host form) and the result.
    virtual void ProgramStarted(std::string_view commandLine, std::string_view directory,
                                UINT result) = 0;
    // EndDialog took effect; the dialog's windows still exist.
    virtual void DialogEnded(const Window& dialog, int result) = 0;
    // The process exits with this code; the last notification.
    virtual void ProcessExit(int code) = 0;
    // How far the unzip is: the percentage of the archive read, told when
    // it changes, at most a few times a second. Not every backend shows it.
    virtual void ArchiveProgress(int /*percent*/) {}

    // ---- input

    // The modal loop of dialog is idle: supply input (may block). Returning
    // without posting anything is allowed; the loop calls again.
    virtual void WaitForInput(Window& dialog) = 0;
    // PeekMessage found the queue empty: post pending input, never block.
    virtual void PollInput() = 0;
    // A run of the message pump begins (run 1 is the first). A run starts
    // with the first PeekMessage after the previous run ended, that is after
    // PeekMessage answered FALSE or a message box was shown.
    virtual void PumpRunStarting(int run) = 0;

    // ---- host answers

    // GetKeyState: true while the key is down.
    virtual bool KeyDown(int virtualKey) = 0;
    virtual ScreenSize Screen() = 0;
};

// The backend that the platform talks to. Until one is set, the null
// backend (null_backend.h).
Backend& ActiveBackend();
// Makes backend the active one (not owned; nullptr restores the default).
void SetActiveBackend(Backend* backend);

// Message-box rules that every backend shares.
// The button that Enter (or no answer) chooses: MB_DEFBUTTONn, else the first.
int MessageBoxDefaultAnswer(UINT type);
// True when the box of this type has the button answer.
bool MessageBoxOffers(UINT type, int answer);
