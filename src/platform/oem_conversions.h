// The KEYBOARD calls of 16-bit Windows that convert between the sets: the
// DOS set is code page 437, the Windows set code page 1252 (charsets.h).
// A header of their own, apart from win16.h, which includes it: the build
// step uses them too, and a Windows host's file that includes <windows.h>,
// whose macros bear the same names, never includes this one.
#pragma once

#include <cstdint>

// Source and destination may be the same buffer; the length is 16 bits
// wide (UINT).
void AnsiToOem(const char* source, char* destination);
void OemToAnsi(const char* source, char* destination);
void OemToAnsiBuff(const char* source, char* destination, uint16_t length);
void AnsiToOemBuff(const char* source, char* destination, uint16_t length);
