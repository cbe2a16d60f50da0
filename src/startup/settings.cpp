#include "startup/settings.h"

#include <cstdint>
#include <cstring>

#include "fileio/file_layer.h"
#include "formats/settings_limits.h"
#include "formats/settings_marks.h"
#include "platform/charsets.h"
#include "platform/win16.h"
#include "startup/memory_decode.h"
#include "startup/startup.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/own_locator_record.h"

namespace {

constexpr int16_t FromStart = 0;

// Takes the next NUL-terminated string of at most limit characters from
// [next, end) and steps past its NUL. A string that runs past the decoded
// bytes or past its limit means a damaged header.
const char* TakeString(const char*& next, const char* end, size_t limit) {
    size_t room = static_cast<size_t>(end - next);
    const void* nul = std::memchr(next, 0, room < limit + 1 ? room : limit + 1);
    if (nul == nullptr) {
        HeaderCorrupt();
    }
    const char* string = next;
    next = static_cast<const char*>(nul) + 1;
    return string;
}

}  // namespace

// The settings block lies between SettingsOffset and HeaderLength and holds
// one raw deflate stream of four NUL-terminated strings: the unzip-to folder
// and the run-after command (both DOS set), the file's marks
// (settings_marks.h; "utf8" makes both sets UTF-8, "installer" makes the
// file an installer; a classic file leaves the string empty), and the
// startup message (Windows set, shown as stored).
// Each string must fit its field, and the block and its decoded strings
// must fit 1000 bytes; anything else is a damaged header. Bytes after the
// stream are ignored.
void LoadSettings() {
    const volatile LocatorRecord& record = OwnLocatorRecord();
    uint32_t offset = record.settingsOffset;
    if (offset == 0) {
        return;
    }
    uint32_t headerLength = record.headerLength;
    if (offset >= headerLength || headerLength - offset > SettingsAreaSize) {
        HeaderCorrupt();
    }
    auto length = static_cast<uint16_t>(headerLength - offset);

    uint8_t compressed[SettingsAreaSize];
    char decoded[SettingsAreaSize];
    if (FileSeek(state.selfHandle, static_cast<int32_t>(offset), FromStart) !=
            static_cast<int32_t>(offset) ||
        FileRead(state.selfHandle, compressed, length) != length) {
        HeaderCorrupt();
    }
    uint16_t count = InflateInMemory(compressed, length, reinterpret_cast<uint8_t*>(decoded),
                                     SettingsAreaSize);

    const char* next = decoded;
    const char* end = decoded + count;
    const char* folder = TakeString(next, end, SettingsFolderLimit);
    const char* command = TakeString(next, end, SettingsCommandLimit);
    const char* marks = TakeString(next, end, SettingsAreaSize);
    const char* message = TakeString(next, end, SettingsMessageLimit);
    if (HasSettingsMark(marks, SettingsMarkUtf8)) {
        // Both sets are UTF-8 from here on; the own file, named before the
        // marks were known, is named again in them.
        SetCharsetMode(CharsetMode::Utf8);
        FindOwnPath();
    }

    state.isInstaller = HasSettingsMark(marks, SettingsMarkInstaller);
    lstrcpyn(state.unzipFolder, folder, PathBufferSize);
    lstrcpyn(state.runCommand, command, CommandBufferSize);
    if (*message == '\0') {
        return;
    }
    state.startupMessage = static_cast<char*>(LocalAlloc(LPTR, StartupMessageSize));
    if (state.startupMessage == nullptr) {
        FatalMessage(NotEnoughMemoryText, ExitNoMemory);
    }
    lstrcpyn(state.startupMessage, message, StartupMessageSize);
}
