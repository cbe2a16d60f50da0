// Texts as they are shown on a terminal: with nothing in them that a
// terminal would act on. A name or a message from an archive can hold
// anything; a carriage return, an escape sequence or a bell would move
// the cursor, erase a line, retitle the window or worse. The program and
// its tools show every such text through these.
#pragma once

#include <string>
#include <string_view>

// Control characters (C0, DEL and, in UTF-8, the C1 code points U+0080 to
// U+009F) as \n, \t, \xNN or \uNNNN, and each byte that is no part of a
// well-formed UTF-8 character as \xNN; everything else as it stands. The
// text is then one line.
std::string OneLine(std::string_view utf8);

// The same with line feeds and tabs kept: a text of several lines, as a
// message is.
std::string ShownLines(std::string_view utf8);

// ShownLines for a text in the Windows set, the result in that set too
// (an escape is ASCII, which every set holds).
std::string ShownAnsiLines(std::string_view ansi);
