// The terminal session of the terminal backend: the terminal put into the
// mode the backend needs and given back, whatever way the process leaves.
//
// The backend speaks the escape sequences of ECMA-48 as xterm and its
// descendants (tmux, screen, the Linux console, rxvt, VTE, ...) understand
// them; TERM names the terminal, and one that is not of these families (or
// "dumb", or none at all) is no usable terminal. Started, the session has
// raw input (Ctrl-C is a key, not a signal), no echo, the alternate screen,
// no automatic wrap at the right edge, the cursor hidden and left-button
// mouse reports on. Whatever way the process leaves (a normal exit, exit()
// from anywhere, SIGTERM, SIGHUP, SIGINT sent from outside, SIGQUIT, and as
// a best effort SIGSEGV, SIGBUS, SIGFPE and SIGABRT) the terminal is
// restored first: its own modes, the main screen, the cursor shown. A stop
// from outside (SIGTSTP) restores it too, and the screen is drawn again
// when the process goes on.
#pragma once

#include <string_view>

// Whether TERM (nullptr: unset) names a terminal of the families above.
bool SpeaksEcma48(const char* term);

// Starts the session, or takes the terminal back after StopTerminal; false
// when standard input and output are no usable terminal.
bool StartTerminal();
// Restores the terminal; safe to call more than once, and from a signal
// handler.
void StopTerminal();
// Counts the starts: a screen drawn under an older count is gone.
unsigned TerminalStarts();

// While deferred (an unzip runs), SIGTERM and SIGHUP do not end the process
// at once: they are recorded, so that the backend ends the unzip as its
// abort does. Outside, they restore the terminal and take their own action.
void DeferTermination(bool defer);
// Whether SIGTERM or SIGHUP came while deferred.
bool TerminationRequested();
// The recorded signal's own action, the terminal restored first.
void EndForTermination();

// The terminal's size in cells, as of the last look (start, or a change
// taken with TakeWakeUps).
int ScreenRows();
int ScreenCols();

// Writes bytes to the terminal, all of them unless it fails.
void WriteTerminal(std::string_view bytes);

// A descriptor that becomes readable when a signal asks for attention: a
// change of the terminal's size, or SIGTERM or SIGHUP while deferred.
int WakeDescriptor();
// Drains the wake-ups; true when the terminal's size has changed (the size
// is then read again).
bool TakeWakeUps();
