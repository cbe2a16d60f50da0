// The terminal session (see terminal_session.h).
#include "backends/terminal/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The modes the session sets, and those StopTerminal sets back: the
// alternate screen (which keeps the main screen and the cursor), no
// automatic wrap, the cursor hidden, the screen cleared, mouse button
// reports in their SGR form (a terminal without it sends the older form;
// both are read).
constexpr std::string_view EnterModes =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[?1000h\x1b[?1006h";
constexpr std::string_view LeaveModes = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

struct termios savedModes;
volatile std::sig_atomic_t active = 0;
unsigned starts = 0;
int rows = 24;
int cols = 80;

// The wake-up pipe: a signal handler writes a byte, the input side waits
// on the reading end together with the terminal.
int wakeRead = -1;
int wakeWrite = -1;
volatile std::sig_atomic_t resized = 0;

// SIGTERM or SIGHUP taken while an unzip runs (its number; 0: none).
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t termination = 0;

// Whether name begins with family, in either case.
bool BeginsWith(std::string_view name, std::string_view family) {
    if (name.size() < family.size()) {
        return false;
    }
    for (size_t i = 0; i < family.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != family[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Families of terminals that take the sequences used here: TERM is one of
// these names, or one of them followed by '-' or '.' and a variant
// ("xterm-256color", "screen.xterm-256color"), in either case ("Eterm").
bool SpeaksEcma48(const char* term) {
    if (term == nullptr) {
        return false;
    }
    static constexpr std::string_view families[] = {
        "xterm", "screen",    "tmux",        "rxvt",   "linux",  "ansi",       "konsole", "gnome", "vte",
        "putty", "alacritty", "kitty",       "foot",   "st",     "wezterm",    "contour", "iterm", "iterm2",
        "eterm", "cygwin",    "ms-terminal", "mintty", "mlterm", "terminator", "termite"};
    const std::string_view name(term);
    for (std::string_view family : families) {
        if (BeginsWith(name, family) &&
            (name.size() == family.size() || name[family.size()] == '-' || name[family.size()] == '.')) {
            return true;
        }
    }
    // The DEC terminals from the VT100 on: "vt100", "vt220", "vt320-w", ...
    // (not the VT52, which spoke no ECMA-48).
    const auto digit = [&](size_t at) { return name[at] >= '0' && name[at] <= '9'; };
    return name.size() >= 5 && BeginsWith(name, "vt") && name[2] >= '1' && name[2] <= '5' && digit(3) &&
           digit(4);
}

namespace {

void ReadSize() {
    struct winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    }
}

void Wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t written = write(wakeWrite, &byte, 1);
    errno = saved;
}

void OnResize(int) {
    resized = 1;
    Wake();
}

// A stop asked from outside (SIGTSTP): the terminal back to normal while
// stopped, and taken again, to be repainted whole, when the process goes
// on (the wake-up makes the input side report a change of size).
void OnStop(int) {
    const int saved = errno;
    const bool wasActive = active;
    StopTerminal();
    // The signal is held while its handler runs: raised again with its
    // own action and let through, it stops the process here.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGTSTP, OnStop);
    if (wasActive) {
        StartTerminal();
        resized = 1;
        Wake();
    }
    errno = saved;
}

// The terminal back to normal, then the signal's own action.
void RestoreAndRaise(int signalNumber) {
    StopTerminal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void OnTermination(int signalNumber) {
    if (deferring) {
        termination = signalNumber;
        Wake();
        return;
    }
    RestoreAndRaise(signalNumber);
}

// SIGTERM and SIGHUP interrupt a wait for input (no restart), so that a
// message box open during an unzip sees them.
void CatchSignals() {
    for (int signalNumber : {SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
        std::signal(signalNumber, RestoreAndRaise);
    }
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnTermination;
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    action.sa_handler = OnResize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    std::signal(SIGTSTP, OnStop);
}

bool OpenWakePipe() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    for (int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
    return true;
}

// Raw input: each byte as it comes, no signal keys, no translation of
// Return, no flow control, no echo; output passed as is.
void EnterRawMode() {
    struct termios raw = savedModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK | PARMRK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

}  // namespace

bool StartTerminal() {
    static bool created = false;
    if (active) {
        return true;
    }
    if (!created) {
        const char* term = std::getenv("TERM");
        if (!SpeaksEcma48(term) || tcgetattr(STDIN_FILENO, &savedModes) != 0 || !OpenWakePipe()) {
            return false;
        }
        created = true;
        std::atexit(StopTerminal);
        CatchSignals();
    }
    active = 1;
    ++starts;
    ReadSize();
    EnterRawMode();
    WriteTerminal(EnterModes);
    return true;
}

// Only what a signal handler may do: write() and tcsetattr(). Taking the
// terminal back after a stop is no more.
void StopTerminal() {
    if (!active) {
        return;
    }
    active = 0;
    WriteTerminal(LeaveModes);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
}

unsigned TerminalStarts() {
    return starts;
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

int ScreenRows() {
    return rows;
}

int ScreenCols() {
    return cols;
}

void WriteTerminal(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

int WakeDescriptor() {
    return wakeRead;
}

bool TakeWakeUps() {
    char drained[64];
    while (read(wakeRead, drained, sizeof drained) > 0) {
    }
    if (!resized) {
        return false;
    }
    resized = 0;
    ReadSize();
    return true;
}
