// What the user does at the terminal, read and decoded: keys as virtual
// keys with their Shift and Control state, characters without a virtual
// key of their own in the Windows set, Alt with a character, left-button
// presses and releases at a cell, and changes of the terminal's size.
#pragma once

enum class InputKind { None, Key, Char, AltChar, Press, Release, Resize, Redraw };

struct InputEvent {
    InputKind kind = InputKind::None;
    int virtualKey = 0;       // Key: VK_ code, 'A'..'Z', '0'..'9'
    bool shift = false;       // Key: Shift was held (Shift-Tab, capitals)
    bool control = false;     // Key: Control was held (Ctrl-C)
    unsigned char character = 0;  // Char: Windows set; AltChar: upper-cased
    int row = 0, col = 0;     // Press, Release: the screen cell
};

// The next event; with wait false, None at once when nothing is pending.
// Keys that mean nothing here (function keys, other control characters)
// come back as None too.
InputEvent ReadInput(bool wait);
