// Reading the terminal (see terminal_input.h).
//
// ncurses decodes the function keys and the mouse reports. Alt with a
// character arrives as Escape followed at once by the character; an Escape
// with nothing behind it within the escape delay is the Escape key. A mouse
// click reported as one event becomes a press followed by a release.
#include "backends/terminal/terminal_input.h"

#include <cwchar>
#include <deque>
#include <string>
#include <vector>

#include "platform/charsets.h"
#include "platform/win16.h"

// Last: curses defines TRUE, FALSE and OK as macros.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

std::deque<InputEvent> pending;  // mouse events and bytes of a character not yet handed out

constexpr wint_t CtrlC = 3;
constexpr wint_t CtrlL = 12;
constexpr wint_t Escape = 27;
constexpr wint_t Delete = 127;

InputEvent KeyEvent(int virtualKey, bool shift = false, bool control = false) {
    InputEvent event;
    event.kind = InputKind::Key;
    event.virtualKey = virtualKey;
    event.shift = shift;
    event.control = control;
    return event;
}

// A code point as one byte of the Windows set ('?' when the set lacks it).
unsigned char ToAnsi(wint_t character) {
    char utf8[8];
    std::mbstate_t state{};
    size_t length = std::wcrtomb(utf8, static_cast<wchar_t>(character), &state);
    if (length == static_cast<size_t>(-1)) {
        return '?';
    }
    std::string ansi = Utf8ToAnsi(std::string_view(utf8, length));
    return ansi.empty() ? '?' : static_cast<unsigned char>(ansi[0]);
}

InputEvent FunctionKey(wint_t key) {
    switch (key) {
    case KEY_BTAB: return KeyEvent(VK_TAB, true);
    case KEY_ENTER: return KeyEvent(VK_RETURN);
    case KEY_BACKSPACE: return KeyEvent(VK_BACK);
    case KEY_DC: return KeyEvent(VK_DELETE);
    case KEY_HOME: return KeyEvent(VK_HOME);
    case KEY_END: return KeyEvent(VK_END);
    case KEY_LEFT: return KeyEvent(VK_LEFT);
    case KEY_RIGHT: return KeyEvent(VK_RIGHT);
    case KEY_UP: return KeyEvent(VK_UP);
    case KEY_DOWN: return KeyEvent(VK_DOWN);
    case KEY_RESIZE: return InputEvent{InputKind::Resize};
    default: return InputEvent{};
    }
}

void QueueMouse(const MEVENT& mouse) {
    InputEvent event;
    event.row = mouse.y;
    event.col = mouse.x;
    if (mouse.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) {
        event.kind = InputKind::Press;
        pending.push_back(event);
    }
    if (mouse.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) {
        event.kind = InputKind::Release;
        pending.push_back(event);
    }
}

// Reports that arrived together come out of getmouse newest first: they
// are queued oldest first.
void QueueMouseReports() {
    std::vector<MEVENT> reports;
    MEVENT mouse;
    while (getmouse(&mouse) == OK) {
        reports.push_back(mouse);
    }
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
        QueueMouse(*it);
    }
}

InputEvent Character(wint_t character) {
    switch (character) {
    case '\t': return KeyEvent(VK_TAB);
    case '\r':
    case '\n': return KeyEvent(VK_RETURN);
    case '\b':
    case Delete: return KeyEvent(VK_BACK);
    case ' ': return KeyEvent(VK_SPACE);
    case CtrlC: return KeyEvent('C', false, true);
    case CtrlL: return InputEvent{InputKind::Redraw};
    default: break;
    }
    if (character >= 'a' && character <= 'z') {
        return KeyEvent(static_cast<int>(character - 'a' + 'A'));
    }
    if ((character >= 'A' && character <= 'Z')) {
        return KeyEvent(static_cast<int>(character), true);
    }
    if (character >= '0' && character <= '9') {
        return KeyEvent(static_cast<int>(character));
    }
    if (character < 0x20) {
        return InputEvent{};
    }
    InputEvent event;
    event.kind = InputKind::Char;
    if (CharsetsAreUtf8() && character >= 0x80) {
        // The Windows set is UTF-8: the character comes as its bytes, one
        // character message each, the first now and the rest queued.
        char utf8[8];
        std::mbstate_t state{};
        const size_t length = std::wcrtomb(utf8, static_cast<wchar_t>(character), &state);
        if (length != static_cast<size_t>(-1) && length > 0) {
            for (size_t i = 1; i < length; ++i) {
                InputEvent next = event;
                next.character = static_cast<unsigned char>(utf8[i]);
                pending.push_back(next);
            }
            event.character = static_cast<unsigned char>(utf8[0]);
            return event;
        }
    }
    event.character = ToAnsi(character);
    return event;
}

InputEvent ReadPending() {
    if (pending.empty()) {
        return InputEvent{};
    }
    InputEvent event = pending.front();
    pending.pop_front();
    return event;
}

// Escape, or Alt with the character that follows it at once.
InputEvent AfterEscape() {
    wint_t next;
    nodelay(stdscr, TRUE);
    int got = get_wch(&next);
    if (got == ERR) {
        return KeyEvent(VK_ESCAPE);
    }
    if (got == OK && next > 0x20 && next != Escape) {
        InputEvent event;
        event.kind = InputKind::AltChar;
        unsigned char ansi = ToAnsi(next);
        event.character = ansi >= 'a' && ansi <= 'z' ? ansi - 'a' + 'A' : ansi;
        return event;
    }
    if (got == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
    } else {
        unget_wch(static_cast<wchar_t>(next));
    }
    return KeyEvent(VK_ESCAPE);
}

}  // namespace

InputEvent ReadInput(bool wait) {
    if (!pending.empty()) {
        return ReadPending();
    }
    nodelay(stdscr, wait ? FALSE : TRUE);
    wint_t key;
    int got = get_wch(&key);
    if (got == ERR) {
        return InputEvent{};
    }
    if (got == KEY_CODE_YES) {
        if (key != KEY_MOUSE) {
            return FunctionKey(key);
        }
        QueueMouseReports();
        return ReadPending();
    }
    return key == Escape ? AfterEscape() : Character(key);
}
