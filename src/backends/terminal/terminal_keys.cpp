// Decoding the terminal's bytes (see terminal_keys.h).
#include "backends/terminal/terminal_keys.h"

#include <cstdint>
#include <string>

#include "formats/utf8.h"
#include "platform/charsets.h"
#include "platform/win16.h"

namespace {

constexpr unsigned char CtrlC = 3;
constexpr unsigned char CtrlL = 12;
constexpr unsigned char Escape = 27;
constexpr unsigned char Delete = 127;

InputEvent KeyEvent(int virtualKey, bool shift = false, bool control = false) {
    InputEvent event;
    event.kind = InputKind::Key;
    event.virtualKey = virtualKey;
    event.shift = shift;
    event.control = control;
    return event;
}

unsigned char Byte(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// How many bytes the UTF-8 sequence that lead begins holds (1 for a byte
// that begins none: it is malformed on its own).
size_t SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Whether the character at bytes[at] is cut short by the end of bytes.
bool CharacterCut(std::string_view bytes, size_t at) {
    const size_t length = SequenceLength(Byte(bytes, at));
    if (at + length <= bytes.size()) {
        return false;
    }
    for (size_t i = at + 1; i < bytes.size(); ++i) {
        if ((Byte(bytes, i) & 0xC0) != 0x80) {
            return false;  // malformed, not cut
        }
    }
    return true;
}

// A character as one byte of the Windows set ('?' when the set lacks it).
unsigned char ToAnsi(std::string_view utf8) {
    const std::string ansi = Utf8ToAnsi(utf8);
    return ansi.size() == 1 ? static_cast<unsigned char>(ansi[0]) : '?';
}

// A character typed (utf8: its bytes, well formed).
void Character(char32_t code, std::string_view utf8, std::vector<InputEvent>& events) {
    switch (code) {
    case '\t': events.push_back(KeyEvent(VK_TAB)); return;
    case '\r':
    case '\n': events.push_back(KeyEvent(VK_RETURN)); return;
    case '\b':
    case Delete: events.push_back(KeyEvent(VK_BACK)); return;
    case ' ': events.push_back(KeyEvent(VK_SPACE)); return;
    case CtrlC: events.push_back(KeyEvent('C', false, true)); return;
    case CtrlL: events.push_back(InputEvent{InputKind::Redraw}); return;
    default: break;
    }
    if (code >= 'a' && code <= 'z') {
        events.push_back(KeyEvent(static_cast<int>(code - 'a' + 'A')));
    } else if (code >= 'A' && code <= 'Z') {
        events.push_back(KeyEvent(static_cast<int>(code), true));
    } else if (code >= '0' && code <= '9') {
        events.push_back(KeyEvent(static_cast<int>(code)));
    } else if (code >= 0x20 && !(code >= 0x80 && code <= 0x9F)) {
        InputEvent event;
        event.kind = InputKind::Char;
        if (CharsetsAreUtf8() && code >= 0x80) {
            // The Windows set is UTF-8: the character comes as its bytes,
            // one character message each.
            for (char byte : utf8) {
                event.character = static_cast<unsigned char>(byte);
                events.push_back(event);
            }
            return;
        }
        event.character = ToAnsi(utf8);
        events.push_back(event);
    }
}

// The key that ends a cursor-key sequence: CSI or SS3 and a final byte.
void CursorKey(unsigned char final, std::vector<InputEvent>& events) {
    switch (final) {
    case 'A': events.push_back(KeyEvent(VK_UP)); break;
    case 'B': events.push_back(KeyEvent(VK_DOWN)); break;
    case 'C': events.push_back(KeyEvent(VK_RIGHT)); break;
    case 'D': events.push_back(KeyEvent(VK_LEFT)); break;
    case 'H': events.push_back(KeyEvent(VK_HOME)); break;
    case 'F': events.push_back(KeyEvent(VK_END)); break;
    case 'M': events.push_back(KeyEvent(VK_RETURN)); break;  // the keypad's Enter
    default: break;
    }
}

// ESC [ n ~: Home, End, Delete (the rest are Insert, Page Up and Down and
// the function keys).
void TildeKey(int number, std::vector<InputEvent>& events) {
    switch (number) {
    case 1:
    case 7: events.push_back(KeyEvent(VK_HOME)); break;
    case 4:
    case 8: events.push_back(KeyEvent(VK_END)); break;
    case 3: events.push_back(KeyEvent(VK_DELETE)); break;
    default: break;
    }
}

// A left-button report at a cell (columns and rows counted from 1 by the
// terminal). Wheel turns, motion and the other buttons give no event; a
// release in the older form does not name its button (3).
void MouseReport(unsigned button, bool release, long col, long row, std::vector<InputEvent>& events) {
    const unsigned which = button & 3;
    if ((button & (32 | 64 | 128)) != 0 || !(which == 0 || (release && which == 3)) || col < 1 || row < 1) {
        return;
    }
    InputEvent event;
    event.kind = release ? InputKind::Release : InputKind::Press;
    event.row = static_cast<int>(row - 1);
    event.col = static_cast<int>(col - 1);
    events.push_back(event);
}

// A control sequence: ESC [, parameter bytes, intermediate bytes, a final
// byte. The result as DecodeInput's.
size_t ControlSequence(std::string_view bytes, bool complete, std::vector<InputEvent>& events) {
    if (bytes.size() > 2 && Byte(bytes, 2) == 'M') {  // the older mouse report
        if (bytes.size() < 6) {
            return complete ? bytes.size() : 0;
        }
        const unsigned button = Byte(bytes, 3) - 32u;
        MouseReport(button, (button & 3) == 3, Byte(bytes, 4) - 32L, Byte(bytes, 5) - 32L, events);
        return 6;
    }
    if (bytes.size() > 2 && Byte(bytes, 2) == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (bytes.size() < 4) {
            return complete ? bytes.size() : 0;
        }
        return 4;
    }
    size_t at = 2;
    while (at < bytes.size() && Byte(bytes, at) >= 0x30 && Byte(bytes, at) <= 0x3F) {
        ++at;
    }
    const std::string_view parameters = bytes.substr(2, at - 2);
    while (at < bytes.size() && Byte(bytes, at) >= 0x20 && Byte(bytes, at) <= 0x2F) {
        ++at;
    }
    if (at == bytes.size()) {
        return complete ? at : 0;
    }
    const unsigned char final = Byte(bytes, at);
    if (final < 0x40 || final > 0x7E) {
        return at;  // not a sequence: dropped up to the byte that breaks it
    }
    // The parameters as numbers (at most three count here).
    long numbers[3] = {0, 0, 0};
    int count = 0;
    const bool sgrMouse = !parameters.empty() && parameters[0] == '<';
    for (size_t i = sgrMouse ? 1 : 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';') {
            ++count;
        } else if (parameters[i] >= '0' && parameters[i] <= '9' && count < 3 && numbers[count] < 100000) {
            numbers[count] = numbers[count] * 10 + (parameters[i] - '0');
        }
    }
    if (sgrMouse) {
        if (count == 3 && (final == 'M' || final == 'm')) {
            MouseReport(static_cast<unsigned>(numbers[0]), final == 'm', numbers[1], numbers[2], events);
        }
    } else if (final == 'Z' && parameters.empty()) {
        events.push_back(KeyEvent(VK_TAB, true));
    } else if (final == '~' && count == 1) {
        TildeKey(static_cast<int>(numbers[0]), events);
    } else if (final != 'M' && (parameters.empty() || parameters == "1")) {
        CursorKey(final, events);  // with a modifier (1;5C) it means nothing here
    }
    return at + 1;
}

// What follows an Escape. The result as DecodeInput's.
size_t AfterEscape(std::string_view bytes, bool complete, std::vector<InputEvent>& events) {
    if (bytes.size() == 1) {
        if (!complete) {
            return 0;
        }
        events.push_back(KeyEvent(VK_ESCAPE));
        return 1;
    }
    const unsigned char next = Byte(bytes, 1);
    if ((next == '[' || next == 'O') && bytes.size() == 2 && !complete) {
        return 0;
    }
    if (next == '[' && bytes.size() > 2) {
        return ControlSequence(bytes, complete, events);
    }
    if (next == 'O' && bytes.size() > 2) {
        CursorKey(Byte(bytes, 2), events);
        return 3;
    }
    if (next <= 0x20 || next == Delete) {
        events.push_back(KeyEvent(VK_ESCAPE));
        return 1;  // the next byte is read on its own
    }
    if (CharacterCut(bytes, 1)) {
        return complete ? bytes.size() : 0;
    }
    size_t at = 1;
    if (DecodeUtf8(bytes, at) == Utf8Malformed) {
        return 2;
    }
    InputEvent event;
    event.kind = InputKind::AltChar;
    const unsigned char ansi = ToAnsi(bytes.substr(1, at - 1));
    event.character = ansi >= 'a' && ansi <= 'z' ? ansi - 'a' + 'A' : ansi;
    events.push_back(event);
    return at;
}

}  // namespace

size_t DecodeInput(std::string_view bytes, bool complete, std::vector<InputEvent>& events) {
    if (Byte(bytes, 0) == Escape) {
        return AfterEscape(bytes, complete, events);
    }
    if (CharacterCut(bytes, 0)) {
        return complete ? bytes.size() : 0;
    }
    size_t at = 0;
    const char32_t code = DecodeUtf8(bytes, at);
    if (code != Utf8Malformed) {
        Character(code, bytes.substr(0, at), events);
    }
    return at;
}
