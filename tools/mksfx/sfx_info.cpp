#include "sfx_info.h"

#include <cstdio>

#include "byte_order.h"
#include "file_io.h"
#include "locator.h"
#include "refusal.h"
#include "settings_block.h"
#include "zip_directory.h"

namespace {

// A setting shown on one line: control characters as \n, \t or \xNN.
std::string OneLine(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else {
            shown += char(c);
        }
    }
    return shown;
}

// Why the stub's header check would fail, or "" when it passes.
std::string HeaderProblem(Bytes file, size_t recordOffset, const LocatorRecord& record) {
    if (record.headerLength > file.size()) {
        return "the file is shorter than its header";
    }
    if (recordOffset + sizeof(LocatorRecord) > record.headerLength) {
        return "the locator record does not lie inside the header";
    }
    if (record.settingsOffset != 0 && record.settingsOffset >= record.headerLength) {
        return "the settings block does not lie inside the header";
    }
    uint32_t computed = HeaderCrc(file.first(record.headerLength), recordOffset);
    if (computed != record.headerCrc) {
        char text[64];
        std::snprintf(text, sizeof text, "the header's CRC-32 is %08x", unsigned(computed));
        return text;
    }
    return "";
}

std::string ProbeOutcome(Bytes file, uint32_t endRecordOffset) {
    if (endRecordOffset == 0) {
        return "off";
    }
    bool found = uint64_t(endRecordOffset) + 4 <= file.size() && Get32(&file[endRecordOffset]) == 0x06054B50;
    return found ? "ok" : "fails";
}

// Walks the archive from the end of the header record by record, the way
// the stub does: local headers by their own sizes (folder entries without
// their data), a 16-byte data descriptor after data with flag bit 3, then
// central headers, up to the end record. Returns "" when it reaches the end
// record, else what stopped it.
std::string ForwardWalkProblem(Bytes file, size_t at) {
    for (;;) {
        if (at + 4 > file.size()) {
            return "the archive ends before its end record";
        }
        uint32_t signature = Get32(&file[at]);
        size_t fixed = signature == 0x04034B50 ? 30 : signature == 0x02014B50 ? 46 : signature == 0x06054B50 ? 22 : 0;
        if (fixed == 0) {
            return "no record signature at offset " + std::to_string(at);
        }
        if (at + fixed > file.size()) {
            return "the archive ends inside the record at offset " + std::to_string(at);
        }
        const uint8_t* record = &file[at];
        if (signature == 0x06054B50) {
            return "";
        }
        if (signature == 0x02014B50) {
            at += fixed + Get16(record + 28) + Get16(record + 30) + Get16(record + 32);
            continue;
        }
        size_t nameEnd = at + fixed + Get16(record + 26);
        bool folder = nameEnd > at + fixed && nameEnd <= file.size() &&
                      (file[nameEnd - 1] == '/' || file[nameEnd - 1] == '\\');
        at = nameEnd + Get16(record + 28);
        if (!folder) {
            at += Get32(record + 18) + ((Get16(record + 6) & FlagDataDescriptor) ? 16 : 0);
        }
    }
}

bool PrintSettings(Bytes file, const LocatorRecord& record) {
    Settings settings;
    if (record.settingsOffset != 0) {
        auto decoded = record.settingsOffset < record.headerLength && record.headerLength <= file.size()
                           ? DecodeSettingsBlock(file.subspan(record.settingsOffset,
                                                              record.headerLength - record.settingsOffset))
                           : std::nullopt;
        if (!decoded) {
            std::printf("settings: do not decode\n");
            return false;
        }
        settings = *decoded;
    }
    std::printf("folder: %s\n", OneLine(settings.folder).c_str());
    std::printf("command: %s\n", OneLine(settings.command).c_str());
    std::printf("message: %s\n", OneLine(settings.message).c_str());
    return true;
}

std::string MethodText(uint16_t method) {
    return method == 0 ? "stored" : method == 8 ? "deflated" : "method-" + std::to_string(method);
}

void PrintEntries(const ZipDirectory& directory) {
    std::printf("entries: %zu\n", directory.entries.size());
    for (const ZipEntry& entry : directory.entries) {
        std::printf("  %-8s %10u %10u %08x %04d-%02d-%02d %02d:%02d:%02d %s\n", MethodText(entry.method).c_str(),
                    unsigned(entry.compressedSize), unsigned(entry.uncompressedSize), unsigned(entry.crc),
                    1980 + (entry.date >> 9), (entry.date >> 5) & 15, entry.date & 31, entry.time >> 11,
                    (entry.time >> 5) & 63, (entry.time & 31) * 2, DisplayName(entry).c_str());
    }
}

}  // namespace

int PrintSfxInfo(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    Bytes file(bytes);
    size_t recordOffset = FindLocatorSignature(file);
    if (recordOffset == NoRecord || recordOffset + sizeof(LocatorRecord) > file.size()) {
        std::printf("header check: fails (no locator record)\n");
        return 1;
    }
    LocatorRecord record = ReadLocatorRecord(file, recordOffset);
    std::printf("stub size: %u\n", unsigned(record.settingsOffset != 0 ? record.settingsOffset : record.headerLength));
    std::printf("locator record offset: %zu\n", recordOffset);
    std::printf("header length: %u\n", unsigned(record.headerLength));
    std::printf("settings offset: %u\n", unsigned(record.settingsOffset));
    std::printf("end record offset: %u\n", unsigned(record.endRecordOffset));
    std::printf("header crc: %08x\n", unsigned(record.headerCrc));

    std::string headerProblem = HeaderProblem(file, recordOffset, record);
    std::printf("header check: %s\n", headerProblem.empty() ? "ok" : ("fails (" + headerProblem + ")").c_str());
    std::string probe = ProbeOutcome(file, record.endRecordOffset);
    std::printf("end record probe: %s\n", probe.c_str());
    std::string walkProblem = headerProblem.empty() ? ForwardWalkProblem(file, record.headerLength) : "not tried";
    std::printf("forward walk: %s\n", walkProblem.empty() ? "ok" : ("fails (" + walkProblem + ")").c_str());
    bool sound = headerProblem.empty() && probe != "fails" && walkProblem.empty();
    sound = PrintSettings(file, record) && sound;
    try {
        PrintEntries(ReadZipDirectory(file, path));
    } catch (const Refusal& refusal) {
        std::printf("entries: unreadable (%s)\n", refusal.what());
        sound = false;
    }
    return sound ? 0 : 1;
}
