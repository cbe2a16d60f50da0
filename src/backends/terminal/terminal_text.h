// Texts as the terminal shows them, measured in cells. Texts come in the
// Windows character set, which is UTF-8 in UTF-8 mode; each character is
// turned into the code point drawn for it and measured by its column width
// (column_width.h). A character that takes no cell belongs to the one
// before it.
#pragma once

#include <cstddef>
#include <string_view>

// One character of a text: the code point drawn (a control character is
// drawn as a blank, malformed UTF-8 as U+FFFD), its bytes and its cells.
struct ShownChar {
    char32_t code = U' ';
    size_t bytes = 1;
    int cols = 1;
};

// The character that starts at text[at]; at must be below text.size().
ShownChar ShownCharAt(std::string_view text, size_t at);

// The cells that the whole text takes.
int TextColumns(std::string_view text);

// The bytes of the longest start of text that fits in cols cells, cut only
// between characters: never inside a UTF-8 sequence, never through a wide
// character, and never between a character and the marks that join it.
size_t BytesWithinColumns(std::string_view text, int cols);

// Where the character that holds text[at] starts (at itself unless at
// stands inside a UTF-8 sequence); text.size() for at beyond the end.
size_t CharacterStart(std::string_view text, size_t at);
