// How many cells of a terminal a code point takes, as terminals of today
// draw it: two for the wide and fullwidth characters of East Asia and the
// emoji drawn as pictures, none for the combining marks, the zero-width
// space and joiners and the other characters that only join or format
// their neighbours, one for every other. The C library's own measure is
// not used: it follows the locale, and its machinery would weigh more than
// the whole dialog.
#pragma once

int ColumnWidth(char32_t code);
