// The string calls of the Windows kernel and USER: plain NUL-terminated
// byte strings in the Windows set.
#include <cstring>

#include "platform/win16.h"

namespace {

// Lower case in the Windows set (code page 1252): ASCII letters, the
// accented capitals C0h-DEh (but D7h, the multiplication sign), and the
// pairs Š/š, Œ/œ, Ž/ž, Ÿ/ÿ.
uint8_t LowerAnsi(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<uint8_t>(c + 0x20);
    }
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

}  // namespace

char* lstrcpy(char* destination, const char* source) {
    return std::strcpy(destination, source);
}

char* lstrcpyn(char* destination, const char* source, int size) {
    if (size <= 0) {
        return destination;
    }
    int i = 0;
    for (; i < size - 1 && source[i] != '\0'; ++i) {
        destination[i] = source[i];
    }
    destination[i] = '\0';
    return destination;
}

// A copy to the destination's end (strcat would bring its own five
// processor variants into the static stub, 8 KB, for a few short texts).
char* lstrcat(char* destination, const char* source) {
    std::strcpy(destination + std::strlen(destination), source);
    return destination;
}

int lstrlen(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Compares byte by byte after folding both to lower case: <0, 0 or >0.
int lstrcmpi(const char* first, const char* second) {
    const auto* a = reinterpret_cast<const uint8_t*>(first);
    const auto* b = reinterpret_cast<const uint8_t*>(second);
    for (;; ++a, ++b) {
        const int difference = LowerAnsi(*a) - LowerAnsi(*b);
        if (difference != 0 || *a == '\0') {
            return difference;
        }
    }
}
