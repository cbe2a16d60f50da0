/*
 * Reports on a self-extractor by reading its header, repeating the checks its stub makes at run
 * time, and listing the settings and ZIP entries. The first bytes are read once into a buffer, and
 * the locator record found there supplies the offsets that the later steps use. A failed check is
 * printed and the report goes on, so one run shows every problem; the result is 0 only when all
 * parts pass. The forward walk depends on the header check, since it starts at the header length.
 */
#include "sfx_info.h"

#include <algorithm>
#include <cstdio>

#include "file_io.h"
#include "formats/little_endian.h"
#include "formats/locator_signature.h"
#include "formats/zip_records.h"
#include "locator.h"
#include "make_sfx.h"
#include "platform/shown_text.h"
#include "refusal.h"
#include "settings_block.h"
#include "zip_directory.h"

namespace {

// The header lies in the file's first bytes: the stub and its settings.
constexpr uint64_t HeaderReadLimit = StubSizeLimit + (1 << 16);
// A record near the front is found after one read of at most 1 MiB, without going on to the limit.
constexpr uint64_t HeaderReadStep = 1 << 20;

// The file's first bytes as far as its header goes: read a step at a time
// until the locator record is found (recordOffset is NoRecord when it is
// not, within the limit), then on to the header's end if that is within
// the limit too.
std::vector<uint8_t> ReadHeader(const InputFile& file, size_t& recordOffset) {
    std::vector<uint8_t> bytes;
    recordOffset = NoRecord;
    while (bytes.size() < HeaderReadLimit) {
        // Each search backs up by the signature's length less one, so that a signature split
        // between two steps is still found, while bytes already ruled out are not searched again.
        const size_t searched = bytes.size() < sizeof LocatorSignature ? 0 : bytes.size() - sizeof LocatorSignature + 1;
        const std::vector<uint8_t> more =
            file.ReadUpTo(bytes.size(), std::min<uint64_t>(HeaderReadStep, HeaderReadLimit - bytes.size()));
        bytes.insert(bytes.end(), more.begin(), more.end());
        recordOffset = FindLocatorSignature(bytes, searched);
        // A read shorter than a full step means the end of the file or the last piece below the
        // limit.
        if (recordOffset != NoRecord || more.size() < HeaderReadStep) {
            break;
        }
    }
    if (recordOffset != NoRecord && recordOffset + sizeof(LocatorRecord) <= bytes.size()) {
        const uint64_t headerLength = ReadLocatorRecord(bytes, recordOffset).headerLength;
        // A header length beyond the limit is not followed, so a damaged field cannot cause a huge
        // read; HeaderProblem then reports it. The buffer may also run past the header's end.
        if (headerLength > bytes.size() && headerLength <= HeaderReadLimit) {
            const std::vector<uint8_t> rest = file.ReadUpTo(bytes.size(), headerLength - bytes.size());
            bytes.insert(bytes.end(), rest.begin(), rest.end());
        }
    }
    return bytes;
}

// Why the stub's header check would fail, or "" when it passes.
std::string HeaderProblem(const InputFile& file, Bytes start, size_t recordOffset, const LocatorRecord& record) {
    // The order matters: the two length tests come first, because the CRC-32 below takes
    // headerLength bytes of the buffer.
    if (record.headerLength > file.Size()) {
        return "the file is shorter than its header";
    }
    // The file does hold the whole header at this point, so a shorter buffer means that ReadHeader
    // stopped at its limit.
    if (record.headerLength > start.size()) {
        return "the header is longer than any stub";
    }
    if (recordOffset + sizeof(LocatorRecord) > record.headerLength) {
        return "the locator record does not lie inside the header";
    }
    // Offset 0 means that there are no settings; an offset equal to the header length would leave
    // an empty block and is refused.
    if (record.settingsOffset != 0 && record.settingsOffset >= record.headerLength) {
        return "the settings block does not lie inside the header";
    }
    uint32_t computed = HeaderCrc(start.first(record.headerLength), recordOffset);
    if (computed != record.headerCrc) {
        char text[64];
        std::snprintf(text, sizeof text, "the header's CRC-32 is %08x", unsigned(computed));
        return text;
    }
    return "";
}

// An offset of 0 turns the probe off, which the caller does not count as a failure.
std::string ProbeOutcome(const InputFile& file, uint32_t endRecordOffset) {
    if (endRecordOffset == 0) {
        return "off";
    }
    // Widened before adding: in 32 bits, FFFFFFFEh + 4 would wrap to 2 and pass.
    if (uint64_t(endRecordOffset) + 4 > file.Size()) {
        return "fails";
    }
    uint8_t signature[4];
    file.ReadAt(endRecordOffset, signature);
    return Get32(signature) == EndRecordSignature ? "ok" : "fails";
}

bool PrintSettings(Bytes start, const LocatorRecord& record) {
    Settings settings;
    if (record.settingsOffset != 0) {
        // The bounds are tested again because this runs even when the header check has failed. The
        // block reaches to the header's end: offset 5000 in a header of 5100 bytes gives 100
        // bytes.
        auto decoded = record.settingsOffset < record.headerLength && record.headerLength <= start.size()
                           ? DecodeSettingsBlock(start.subspan(record.settingsOffset,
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
    if (!settings.marks.empty()) {  // a classic file has none, and its listing stays as it was
        std::printf("marks: %s\n", OneLine(settings.marks).c_str());
    }
    return true;
}

std::string MethodText(uint16_t method) {
    return method == 0 ? "stored" : method == 8 ? "deflated" : "method-" + std::to_string(method);
}

// The entries, one a line under column headings; false when the archive
// cannot be read.
bool PrintEntries(const InputFile& file) {
    try {
        // The whole directory is read before anything is printed, so a refusal gives one
        // "unreadable" line and never half a listing.
        const ZipDirectory directory = ReadZipDirectory(file, file.Path());
        std::printf("entries: %zu\n", directory.entries.size());
        std::printf("  %-8s %10s %10s %-8s %-10s %-8s %s\n", "method", "compressed", "size", "crc-32", "date", "time",
                    "name");
        for (const ZipEntry& entry : directory.entries) {
            // Dates and times are packed DOS fields, with years counted from 1980 and seconds in
            // twos: date 586Fh is 2024-03-15 and time 6CB5h is 13:37:42.
            std::printf("  %-8s %10u %10u %08x %04d-%02d-%02d %02d:%02d:%02d %s\n", MethodText(entry.method).c_str(),
                        unsigned(entry.compressedSize), unsigned(entry.uncompressedSize), unsigned(entry.crc),
                        1980 + (entry.date >> 9), (entry.date >> 5) & 15, entry.date & 31, entry.time >> 11,
                        (entry.time >> 5) & 63, (entry.time & 31) * 2, DisplayName(entry).c_str());
        }
        return true;
    } catch (const Refusal& refusal) {
        std::printf("entries: unreadable (%s)\n", OneLine(refusal.what()).c_str());
        return false;
    }
}

}  // namespace

int PrintSfxInfo(const std::string& path) {
    const InputFile file(path);
    size_t recordOffset;
    const std::vector<uint8_t> startBytes = ReadHeader(file, recordOffset);
    const Bytes start(startBytes);
    if (recordOffset == NoRecord || recordOffset + sizeof(LocatorRecord) > start.size()) {
        std::printf("not a self-extractor (it holds no locator record)\n");
        // The entries are still listed for a plain ZIP, but the result is 1 even when they read
        // well.
        PrintEntries(file);
        return 1;
    }
    LocatorRecord record = ReadLocatorRecord(start, recordOffset);
    // The settings follow the stub, so their offset is its size; without settings the stub fills
    // the header.
    std::printf("stub size: %u\n", unsigned(record.settingsOffset != 0 ? record.settingsOffset : record.headerLength));
    std::printf("locator record offset: %zu\n", recordOffset);
    std::printf("header length: %u\n", unsigned(record.headerLength));
    std::printf("settings offset: %u\n", unsigned(record.settingsOffset));
    std::printf("end record offset: %u\n", unsigned(record.endRecordOffset));
    std::printf("header crc: %08x\n", unsigned(record.headerCrc));

    std::string headerProblem = HeaderProblem(file, start, recordOffset, record);
    std::printf("header check: %s\n", headerProblem.empty() ? "ok" : ("fails (" + headerProblem + ")").c_str());
    std::string probe = ProbeOutcome(file, record.endRecordOffset);
    std::printf("end record probe: %s\n", probe.c_str());
    // "not tried" is not empty, so it is printed as a failure and counts as one.
    std::string walkProblem = headerProblem.empty() ? ForwardWalkProblem(file, record.headerLength) : "not tried";
    std::printf("forward walk: %s\n", walkProblem.empty() ? "ok" : ("fails (" + walkProblem + ")").c_str());
    bool sound = headerProblem.empty() && probe != "fails" && walkProblem.empty();
    // The call stands before the && so that the settings, and then the entries, are printed even
    // when an earlier check failed.
    sound = PrintSettings(start, record) && sound;
    sound = PrintEntries(file) && sound;
    return sound ? 0 : 1;
}
