// Which terminals the terminal UI draws on: those that TERM names after
// xterm and its kin, their variants, in either case; no other.
#include "backends/terminal/terminal_session.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSession, TermNamesATerminalOfTheFamilies) {
    struct Case {
        const char* term;
        bool speaks;
    };
    const Case cases[] = {
        {"xterm", true},
        {"xterm-256color", true},
        {"screen", true},
        {"screen.xterm-256color", true},
        {"tmux-256color", true},
        {"rxvt-unicode-256color", true},
        {"linux", true},
        {"Eterm", true},
        {"st-256color", true},
        {"vt100", true},
        {"vt220", true},
        {"vt320-w", true},
        {nullptr, false},
        {"", false},
        {"dumb", false},
        {"unknown", false},
        {"vt52", false},
        {"xtermish", false},
        {"stv52", false},
        {"adm3a", false},
        {"no-such-terminal", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeaksEcma48(c.term), c.speaks) << (c.term ? c.term : "(unset)");
    }
}

}  // namespace
