/*
 * Keeps the installed decoder and the last noted header offset, so that extraction can ask for
 * decoded bytes without passing either.
 */
#include "archive/entries_ahead.h"

namespace {

EntriesAhead* installed = nullptr;
uint32_t localHeaderAt = 0;

}  // namespace

EntriesAhead* SetEntriesAhead(EntriesAhead* ahead) {
    EntriesAhead* const before = installed;
    installed = ahead;
    return before;
}

EntriesAhead* InstalledEntriesAhead() {
    return installed;
}

void NoteLocalHeaderAt(uint32_t headerOffset) {
    localHeaderAt = headerOffset;
}

// The offset must be noted and state.localHeader filled before this call, or Take is asked about
// an earlier entry.
DecodedEntry* TakeDecodedAhead() {
    return installed != nullptr ? installed->Take(localHeaderAt, state.localHeader) : nullptr;
}
