// The bytes a terminal sends, decoded: keys and their escape sequences
// (the cursor keys in both their normal and application forms, Home, End,
// Delete, Shift-Tab, the keypad's Enter), UTF-8 characters, Alt with a
// character (Escape followed at once by it), and left-button reports of
// the mouse in the older form (ESC [ M and three bytes) and the SGR form
// (ESC [ < button ; column ; row, M for a press, m for a release). Keys
// that mean nothing here (function keys, Page Up and Down, Insert, keys
// with Shift, Alt or Control but Shift-Tab and Ctrl-C, other control
// characters) are read and give no event.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "backends/terminal/terminal_input.h"

// Decodes the first key, character or report of bytes (not empty) and
// appends its events (none, one, or one for each byte of a character of
// the UTF-8 set): the result is the number of bytes taken. 0: bytes begin a
// sequence that has not ended yet, and more may come. With complete (no
// more came within the escape delay), a sequence cut short is taken as it
// stands: a lone Escape is the Escape key, Escape and a character is Alt
// with it, the rest of a cut sequence is dropped.
size_t DecodeInput(std::string_view bytes, bool complete, std::vector<InputEvent>& events);
