// How the hosts hand back the answers of the kernel calls (host_services.h):
// the rules of the calls' buffers, the version setting and the table of
// module handles, the same for every host.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win16.h"

// GetVersion's low word: SFX_WINVER (decimal or 0x hex, e.g. 0x0A03) when
// the environment sets it, else 0x5F03 (3.95: long names present).
DWORD HostVersion();

// Copies text into a buffer of size bytes; the length copied, or 0 with an
// empty buffer when it does not fit.
int CopyBounded(const std::string& text, char* buffer, int size);

// GetWindowsDirectory's answer: the length copied; when the buffer is too
// small, the size it needs (NUL included) and an empty buffer.
UINT AnswerWindowsDirectory(const std::string& folder, char* buffer, UINT size);

// GetProfileString's answer: at most size - 1 characters of value and a
// NUL; the number of characters copied.
int AnswerProfileString(const std::string& value, char* returned, int size);

// The handles that GetModuleHandle gives out: one per spelling it was
// asked with, from 1000h up, each giving that spelling back through
// GetModuleFileName, so that the caller's comparison of the two matches.
class ModuleSpellings {
public:
    // The handle of a spelling, a new one the first time; 0 when the
    // handles are used up.
    HMODULE HandleFor(const std::string& spelling);
    // The spelling of a handle, or nullptr when the handle is not one of
    // those given out.
    const std::string* SpellingOf(HMODULE module) const;

private:
    static constexpr HMODULE FirstHandle = 0x1000;
    std::vector<std::string> spellings_;  // handle - FirstHandle -> spelling
    std::map<std::string, HMODULE> handleOfSpelling_;
};
