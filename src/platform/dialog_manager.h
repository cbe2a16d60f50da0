// The portable dialog manager: window objects built from a 16-bit dialog
// template, the modal loop, and the keyboard and mouse handling that every
// backend shares.
//
// A dialog is a Window (id 0) whose children are its controls, one Window
// per control record of the template, kept in template order (which is also
// the tab order). Backends read these objects to draw them and are told about
// every change through Backend::WindowChanged (backend.h); they never change
// them directly, except through the user actions declared at the end.
//
// Geometry. Positions and sizes are kept in dialog units, as the template
// gives them, and turned into pixels with fixed base units: one horizontal
// dialog unit is BaseUnitX / 4 pixels and one vertical unit BaseUnitY / 8
// pixels (the metrics of an 8-point dialog font on a 96 dpi screen). The
// dialog's window rectangle is its client area plus a frame of FrameWidth
// pixels on every side and a caption of CaptionHeight pixels at the top; its
// origin starts at the template's x and y and moves with SetWindowPos.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/win16.h"

constexpr int BaseUnitX = 6;
constexpr int BaseUnitY = 13;
constexpr int FrameWidth = 4;
constexpr int CaptionHeight = 18;

// Edit fields accept this many characters until EM_LIMITTEXT says otherwise.
constexpr size_t DefaultEditLimit = 30000;

enum class ControlKind : uint8_t { Dialog, Button, Edit, Static };

struct Window {
    int id = 0;                   // the control's id; 0 for the dialog itself
    ControlKind kind = ControlKind::Dialog;
    DWORD style = 0;              // WS_, BS_, ES_, SS_ and DS_ bits
    std::string text;             // Windows character set; the dialog's title
    bool checked = false;         // check boxes
    bool enabled = true;
    bool visible = true;
    int x = 0, y = 0;             // dialog units: a control's place in the
    int cx = 0, cy = 0;           // client area, the dialog's template origin
    Window* parent = nullptr;     // the dialog for a control, nullptr for it
    bool needsPaint = false;      // invalidated and not yet painted

    // Edit fields: the most characters the user may enter, and the caret
    // (an index into text, 0 .. text.size()).
    size_t textLimit = DefaultEditLimit;
    size_t caret = 0;

    // The dialog only.
    std::vector<std::unique_ptr<Window>> controls;  // template order
    DLGPROC procedure = nullptr;
    HWND owner = nullptr;
    int left = 0, top = 0;        // window origin, screen pixels
    int defaultId = 0;            // DM_SETDEFID / DM_GETDEFID
    Window* focus = nullptr;      // the control with the keyboard focus
    int fontSize = 0;             // DS_SETFONT: points and face name
    std::string fontName;
    bool opened = false;          // initialised and shown to the backend
    bool ended = false;           // EndDialog was called
    int result = 0;               // EndDialog's result

    bool IsDefaultPushButton() const {
        return kind == ControlKind::Button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    }
    bool IsCheckBox() const {
        DWORD type = style & BS_TYPEMASK;
        return kind == ControlKind::Button && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
    }
};

// Creates the dialog from a 16-bit template without running it: the window
// objects only, no WM_INITDIALOG. Returns nullptr when the template is cut
// short. Exposed for tests and for DialogBoxIndirect.
std::unique_ptr<Window> CreateDialogFromTemplate(const BYTE* templateBytes, size_t size);

// Screen rectangle of a window in pixels (the geometry above).
RECT WindowScreenRect(const Window& window);

// The window handling that DispatchMessage delivers to: paint, the edit
// field's keys, mouse and close messages for the dialog and its controls.
LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's own keys (focus, Enter, Esc, Space, mnemonics), which only
// its modal loop handles: true when the message was one and was acted on.
bool HandleDialogKey(Window& dialog, const MSG& message);

// The character that "&" marks in a control's text ("&&" is a literal
// ampersand), upper-cased; 0 when there is none.
char MnemonicOf(std::string_view text);

// ------------------------------------------- shared within the platform

// Tells the backend about a change, once the window's dialog is open.
void NotifyChange(const Window& window, WindowChange change);
// The control with this id, nullptr when there is none.
Window* FindControl(const Window& dialog, int id);
// Gives the keyboard focus to control (nullptr: to no control). An edit
// field that gets the focus has its caret at the end of its text.
void SetDialogFocus(Window& dialog, Window* control);
// Moves the focus to the next (step +1) or previous (-1) visible, enabled
// WS_TABSTOP control in template order, wrapping around.
void MoveFocus(Window& dialog, int step);
// Sends WM_COMMAND with the id to the dialog procedure. lParam is 0: a
// window handle does not fit its low word here, and only wParam is examined.
void SendCommand(Window& dialog, int id);

// ------------------------------------------------------------ user actions

// The user replaces the whole text of an edit field (Windows character set),
// bounded by its limit; the caret goes to the end. Disabled fields ignore it.
void UserReplaceText(Window& edit, std::string_view text);
