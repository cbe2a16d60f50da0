// What the Windows backend asks of user32, behind a narrow interface of
// plain numbers and UTF-8 strings, so that the backend's own file (with our
// Win16 declarations) never meets windows.h.
//
// The native dialog mirrors the portable one: the portable dialog manager
// keeps the state and runs the modal loop and the dialog procedure; the
// native dialog shows that state, and what the user does to it comes back
// as events, which the backend turns into window messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace native {

enum class ControlClass { Button, Edit, Static };

// One control of a dialog template, as the 16-bit template gives it.
struct ControlTemplate {
    int id = 0;
    ControlClass kind = ControlClass::Static;
    uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string text;                  // UTF-8
};

struct DialogTemplate {
    uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string title;                 // UTF-8
    int fontSize = 0;                  // points; 0: no font given
    std::string fontName;              // UTF-8
    std::vector<ControlTemplate> controls;  // template order: the tab order
};

// What the user did to the native dialog.
class DialogEvents {
public:
    virtual ~DialogEvents() = default;
    // A button was clicked (by the mouse, Space, Enter or its mnemonic).
    virtual void Clicked(int id) = 0;
    // The user changed an edit field's text.
    virtual void Edited(int id, const std::string& text) = 0;
    // The window's Close command (its close box, Alt+F4, Esc).
    virtual void CloseAsked() = 0;
};

using DialogHandle = void*;

// Converts the template into a 32-bit one (same ids, styles, coordinates,
// font and order; check boxes left to the portable state) and shows it.
DialogHandle OpenDialog(const DialogTemplate& dialog, DialogEvents& events);
void CloseDialog(DialogHandle dialog);

// Mirrors of the portable state; id 0 is the dialog itself.
void SetText(DialogHandle dialog, int id, const std::string& text);
void SetCheck(DialogHandle dialog, int id, bool checked);
void SetEnabled(DialogHandle dialog, int id, bool enabled);
void SetVisible(DialogHandle dialog, int id, bool visible);
void SetDefault(DialogHandle dialog, int id);
void SetFocus(DialogHandle dialog, int id);
// Places the dialog at its real size (its font at the DPI of its monitor,
// not the portable side's base units) around the point that the portable
// side's rectangle has in the middle: the point is taken in the portable
// screen (ScreenWidth by ScreenHeight) and carried to the same place of the
// work area of the monitor the dialog opens on; the whole window is kept
// inside that work area when it fits.
void PlaceDialog(DialogHandle dialog, int centreX, int centreY);

// Takes one message from Windows' queue, waiting for it, and dispatches it.
void WaitAndDispatch();
// Dispatches every message Windows' queue holds, never waiting.
void DispatchPending();

// MessageBoxW: type and result are the MB_ flags and ID values.
int ShowMessageBox(DialogHandle owner, const std::string& text, const std::string& title, unsigned type);

void SetWaitCursor(bool wait);
bool KeyDown(int virtualKey);
int ScreenWidth();
int ScreenHeight();

}  // namespace native
