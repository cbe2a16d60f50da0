// The ncurses session and the drawing primitives (see terminal_screen.h).
#include "backends/terminal/terminal_screen.h"

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "formats/utf8.h"
#include "platform/charsets.h"

// Last: curses defines TRUE, FALSE and OK as macros.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

bool active = false;

// Each byte of the Windows set as the code point that it shows.
wchar_t ansiToWide[256];

void BuildWideTable() {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        size_t at = 0;
        ansiToWide[b] = static_cast<wchar_t>(DecodeUtf8(AnsiToUtf8(std::string_view(&c, 1)), at));
    }
    // Control characters (C0, DEL, and the C1 code points that the
    // Windows set's unassigned bytes stand for) would move the cursor: the
    // texts of the archive come here escaped; any other is a blank.
    for (wchar_t& wide : ansiToWide) {
        const auto code = static_cast<uint32_t>(wide);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            wide = L' ';
        }
    }
}

// Output is UTF-8: the user's locale when it is UTF-8, else a UTF-8 one.
void ChooseUtf8Locale() {
    const char* candidates[] = {"", "C.UTF-8", "C.utf8", "en_US.UTF-8"};
    for (const char* name : candidates) {
        if (std::setlocale(LC_CTYPE, name) != nullptr &&
            std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
            return;
        }
    }
}

attr_t CursesAttributes(unsigned style) {
    attr_t attributes = A_NORMAL;
    if (style & StyleBold) attributes |= A_BOLD;
    if (style & StyleReverse) attributes |= A_REVERSE;
    if (style & StyleUnderline) attributes |= A_UNDERLINE;
    if (style & StyleDim) attributes |= A_DIM;
    return attributes;
}

void PutCell(int row, int col, wchar_t character, attr_t attributes) {
    if (row < 0 || row >= LINES || col < 0 || col >= COLS) {
        return;
    }
    wchar_t text[2] = {character, L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, 0, nullptr);
    mvadd_wch(row, col, &cell);
}

// SIGTERM or SIGHUP taken while an unzip runs (its number; 0: none).
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t termination = 0;

// The terminal back to normal, then the signal's own action.
void RestoreAndRaise(int signalNumber) {
    StopTerminal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void OnTermination(int signalNumber) {
    if (deferring) {
        termination = signalNumber;
        return;
    }
    RestoreAndRaise(signalNumber);
}

// SIGTERM and SIGHUP interrupt a wait for input (no restart), so that a
// message box open during an unzip sees them.
void CatchFatalSignals() {
    for (int signalNumber : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
        std::signal(signalNumber, RestoreAndRaise);
    }
    struct sigaction action = {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

bool StartTerminal() {
    static bool created = false;
    if (active) {
        return true;
    }
    if (created) {  // taken back after StopTerminal
        active = true;
        reset_prog_mode();
        refresh();
        return true;
    }
    ChooseUtf8Locale();
    BuildWideTable();
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        return false;
    }
    created = active = true;
    std::atexit(StopTerminal);
    CatchFatalSignals();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);
    curs_set(0);
    return true;
}

void DeferTermination(bool defer) {
    deferring = defer ? 1 : 0;
}

bool TerminationRequested() {
    return termination != 0;
}

void EndForTermination() {
    RestoreAndRaise(termination);
}

void StopTerminal() {
    if (!active) {
        return;
    }
    active = false;
    endwin();
}

int ScreenRows() {
    return LINES;
}

int ScreenCols() {
    return COLS;
}

void ClearScreen(bool repaint) {
    erase();
    if (repaint) {
        clearok(curscr, TRUE);
    }
}

void PlaceCursor(int row, int col) {
    if (row < 0) {
        curs_set(0);
        return;
    }
    move(row, col);
    curs_set(1);
}

void ShowScreen() {
    refresh();
}

// A text of the Windows set, one byte a cell. In UTF-8 mode the set is
// UTF-8: each character takes a cell (a malformed byte shows as U+FFFD,
// a control character as a blank), as far as maxCols cells reach; the
// underline names the byte where its character starts.
void PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
             int underline) {
    attr_t attributes = CursesAttributes(style);
    if (CharsetsAreUtf8()) {
        size_t at = 0;
        for (int cell = 0; cell < maxCols && at < text.size(); ++cell) {
            const int start = static_cast<int>(at);
            char32_t codePoint = DecodeUtf8(text, at);
            if (codePoint == Utf8Malformed) {
                codePoint = 0xFFFD;
            } else if (codePoint < 0x20 || codePoint == 0x7F) {
                codePoint = L' ';
            }
            attr_t extra = start == underline ? A_UNDERLINE : A_NORMAL;
            PutCell(row, col + cell, static_cast<wchar_t>(codePoint), attributes | extra);
        }
        return;
    }
    int count = std::min(static_cast<int>(text.size()), maxCols);
    for (int i = 0; i < count; ++i) {
        attr_t extra = i == underline ? A_UNDERLINE : A_NORMAL;
        PutCell(row, col + i, ansiToWide[static_cast<unsigned char>(text[i])], attributes | extra);
    }
}

void PutBlank(int row, int col, int cols, unsigned style) {
    attr_t attributes = CursesAttributes(style);
    for (int i = 0; i < cols; ++i) {
        PutCell(row, col + i, L' ', attributes);
    }
}

// Drawn with the Unicode box characters: the output is UTF-8.
void PutFrame(const CellRect& rect, std::string_view title, unsigned style) {
    attr_t attributes = CursesAttributes(style);
    int right = rect.col + rect.cols - 1;
    int bottom = rect.row + rect.rows - 1;
    for (int c = rect.col + 1; c < right; ++c) {
        PutCell(rect.row, c, L'\u2500', attributes);
        PutCell(bottom, c, L'\u2500', attributes);
    }
    for (int r = rect.row + 1; r < bottom; ++r) {
        PutCell(r, rect.col, L'\u2502', attributes);
        PutBlank(r, rect.col + 1, rect.cols - 2, style);
        PutCell(r, right, L'\u2502', attributes);
    }
    PutCell(rect.row, rect.col, L'\u250C', attributes);
    PutCell(rect.row, right, L'\u2510', attributes);
    PutCell(bottom, rect.col, L'\u2514', attributes);
    PutCell(bottom, right, L'\u2518', attributes);
    if (!title.empty()) {
        std::string padded(1, ' ');
        padded.append(title).push_back(' ');
        PutText(rect.row, rect.col + 2, padded, style, rect.cols - 4);
    }
}
