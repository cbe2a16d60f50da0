/*
 * Turns a host's answers into what the 16-bit calls return: text goes into caller buffers with its
 * length, and module names become numeric handles. The handle table keeps a vector and a map in
 * step, so a lookup works in either direction.
 */
#include "platform/host_answers.h"

#include <cstdlib>

DWORD HostVersion() {
    const char* setting = std::getenv("SFX_WINVER");
    if (setting && *setting) {
        // Base 0 lets the prefix choose the radix, so 0x0A03 and 2563 give the same word; text
        // that is no number gives 0.
        return std::strtoul(setting, nullptr, 0) & 0xFFFF;
    }
    return 0x5F03;
}

int CopyBounded(const std::string& text, char* buffer, int size) {
    if (size <= 0) {
        return 0;
    }
    if (text.size() >= static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

UINT AnswerWindowsDirectory(const std::string& folder, char* buffer, UINT size) {
    // Equality counts as too small because of the NUL: a 10-character folder with size 10 returns
    // 11.
    if (folder.size() >= size) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return static_cast<UINT>(folder.size() + 1);
    }
    return static_cast<UINT>(CopyBounded(folder, buffer, static_cast<int>(size)));
}

int AnswerProfileString(const std::string& value, char* returned, int size) {
    if (size <= 0) {
        return 0;
    }
    lstrcpyn(returned, value.c_str(), size);
    return lstrlen(returned);
}

HMODULE ModuleSpellings::HandleFor(const std::string& spelling) {
    const auto known = handleOfSpelling_.find(spelling);
    if (known != handleOfSpelling_.end()) {
        return known->second;
    }
    // Handles are 16 bits wide, so at most 0xF000 spellings fit; one more would wrap round to 0.
    if (spellings_.size() >= 0x10000u - FirstHandle) {
        return 0;
    }
    const auto handle = static_cast<HMODULE>(FirstHandle + spellings_.size());
    spellings_.push_back(spelling);
    handleOfSpelling_.emplace(spelling, handle);
    return handle;
}

const std::string* ModuleSpellings::SpellingOf(HMODULE module) const {
    if (module < FirstHandle || module - FirstHandle >= static_cast<int>(spellings_.size())) {
        return nullptr;
    }
    return &spellings_[module - FirstHandle];
}
