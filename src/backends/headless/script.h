// The headless backend's script: one action per line (see docs/automation.md).
//
//   set ID TEXT        the user replaces the text of edit field ID (UTF-8,
//                      the rest of the line after one blank, blanks kept)
//   check ID 0|1       the user clears or sets check box ID
//   press ID           the user clicks button ID
//   answer ok|cancel|yes|no   the answer to the next message box
//   interrupt N ID     a click on control ID (0: the dialog's title bar)
//                      just before the N-th run of the message pump
//   shift 0|1          the Shift key is up / down from here on
//
// Blank lines and lines whose first non-blank character is "#" are ignored;
// on every line but set, a word starting with "#" begins a trailing comment.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

enum class ActionKind { Set, Check, Press, Shift };

// A dialog action, run when the dialog waits for input. id is unused by
// shift; value is the 0/1 of check and shift; text is set's TEXT (UTF-8).
struct DialogAction {
    ActionKind kind;
    int line;
    int id;
    int value;
    std::string text;
};

struct QueuedAnswer {
    int answer;  // IDOK, IDCANCEL, IDYES, IDNO
    std::string word;
    int line;
};

struct PumpInterrupt {
    int run;     // 1 is the first run of the pump
    int id;      // 0: the dialog's title bar
    int line;
};

struct ScriptError {
    int line;
    std::string text;
};

struct Script {
    std::vector<DialogAction> actions;      // file order
    std::deque<QueuedAnswer> answers;       // file order
    std::vector<PumpInterrupt> interrupts;  // file order
    // Malformed lines. When there is any, the lists above are empty: the
    // program runs with no actions.
    std::vector<ScriptError> errors;
};

Script ParseScript(std::string_view text);
