// Drawing the dialog and the message boxes on the character screen.
//
// Controls, one line each unless they are static texts:
//   push button      [  Close  ]   the default one  <  Unzip  >  in bold
//   check box        [X] Overwrite Files Without Prompting   ([ ] clear)
//   edit field       [C:\TEMP               ]  the text scrolled to the caret
//   static text      wrapped inside its rectangle, centred for SS_CENTER
// The mnemonic letter is underlined, the control in focus is in reverse
// video, a disabled one is dim. The title stands in the frame's top line,
// and while the busy cursor is up the frame's top right corner shows the
// busy mark and the percentage of the archive read follows the text that
// names the file being unzipped.
#pragma once

#include <map>
#include <string_view>

#include "platform/dialog_manager.h"
#include "backends/terminal/terminal_layout.h"

constexpr std::string_view BusyMark = "[busy]";

// The first cell of the text shown in each edit field; kept from one drawing to
// the next so that the field scrolls only as far as the caret needs.
using EditOffsets = std::map<const Window*, size_t>;

// How far the unzip is, and the static text it is shown beside.
struct Progress {
    const Window* beside = nullptr;
    int percent = -1;  // -1: not known yet
};

struct CursorSpot {
    int row = -1;  // -1: no cursor to show
    int col = 0;
};

// Draws the dialog inside frame (screen cells); the result is where the
// caret of the edit field in focus stands.
CursorSpot DrawDialog(const Window& dialog, const CellRect& frame, bool busy, const Progress& progress,
                      EditOffsets& edits);

// Draws a message box with the button at index focus highlighted.
void DrawMessageBox(const BoxLayout& box, std::string_view title, UINT type, int focus);

// Fills the screen with the note that it is smaller than the dialog.
void DrawTooSmall(const CellRect& frame);
