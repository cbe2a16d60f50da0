// Texts from the input (names, settings) as mksfx shows them: on one line,
// with nothing a terminal would act on.
#pragma once

#include <string>

// Control characters (C0, DEL and, in UTF-8, C1) as \n, \t, \xNN or \uNNNN;
// everything else as it stands.
std::string OneLine(const std::string& text);
