// The entries' attributes, read from the central directory before a walk.
#include "archive/entry_attributes.h"

#include <algorithm>

#include "fileio/file_layer.h"
#include "formats/little_endian.h"
#include "formats/zip_records.h"
#include "platform/process_globals.h"
#include "platform/win16.h"
#include "state/extractor_state.h"

namespace {

constexpr int16_t SeekFromStart = 0;
constexpr int16_t SeekFromHere = 1;
constexpr uint32_t UnixPermissionBits = 0777;  // never setuid, setgid or sticky
constexpr uint32_t DosMeaningfulBits = 0x07;   // read-only, hidden, system
constexpr uint32_t Zip64Marker = 0xFFFFFFFF;

struct EntryAttributes {
    uint32_t position;  // of the local header in the own file
    uint32_t external;
    uint8_t madeBy;
};

HGLOBAL tableBlock = nullptr;
EntryAttributes* table = nullptr;
uint32_t tableCount = 0;
const EntryAttributes* current = nullptr;

bool ReadExactly(void* buffer, uint32_t count) {
    return FileRead(state.selfHandle, buffer, count) == static_cast<int32_t>(count);
}

// Whether the attributes tell a host anything beyond its default.
bool Meaningful(uint8_t madeBy, uint32_t external) {
    return (madeBy == MadeOnUnix && ((external >> 16) & UnixPermissionBits) != 0) ||
           (external & DosMeaningfulBits) != 0;
}

// Reads count central headers from start (the file positioned there) into
// the table: false at the first header that is not one, or that runs past
// end. base is where the archive's own offsets count from.
bool ReadCentralHeaders(uint32_t start, uint32_t end, uint32_t base, uint16_t count) {
    uint32_t at = start;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t signature[SignatureSize];
        ZipCentralHeader header;
        if (!ReadExactly(signature, sizeof signature) || Get32(signature) != CentralHeaderSignature ||
            !ReadExactly(&header, sizeof header)) {
            return false;
        }
        const uint32_t variable = uint32_t{header.nameLength} + header.extraLength + header.commentLength;
        const uint32_t length = SignatureSize + sizeof header + variable;
        if (length > end - at) {
            return false;
        }
        at += length;
        if (variable > 0) {
            FileSeek(state.selfHandle, static_cast<int32_t>(variable), SeekFromHere);
        }
        const auto madeBy = static_cast<uint8_t>(header.versionMadeBy >> 8);
        if (header.localHeaderOffset != Zip64Marker && Meaningful(madeBy, header.externalAttributes)) {
            table[tableCount++] = {base + header.localHeaderOffset, header.externalAttributes, madeBy};
        }
    }
    return true;
}

// Reads the table from the central directory that the end record at
// offset names, in an archive that starts at archiveStart; false when
// anything is not as it must be.
bool ReadTable(uint32_t archiveStart, uint32_t offset) {
    uint8_t signature[SignatureSize];
    ZipEndRecord end;
    if (FileSeek(state.selfHandle, static_cast<int32_t>(offset), SeekFromStart) != static_cast<int32_t>(offset) ||
        !ReadExactly(signature, sizeof signature) || Get32(signature) != EndRecordSignature ||
        !ReadExactly(&end, sizeof end)) {
        return false;
    }
    // One disk; the directory lies wholly between the archive's start and
    // the end record, and its own offset cannot lie beyond where it is.
    if (end.diskNumber != 0 || end.directoryDisk != 0 || end.totalEntries == 0 || offset < archiveStart ||
        end.directorySize > offset - archiveStart) {
        return false;
    }
    const uint32_t start = offset - end.directorySize;
    if (end.directoryOffset > start) {
        return false;
    }
    tableBlock = GlobalAlloc(GMEM_MOVEABLE, uint32_t{end.totalEntries} * sizeof(EntryAttributes));
    if (tableBlock == nullptr) {
        return false;
    }
    table = static_cast<EntryAttributes*>(GlobalLock(tableBlock));
    return FileSeek(state.selfHandle, static_cast<int32_t>(start), SeekFromStart) == static_cast<int32_t>(start) &&
           ReadCentralHeaders(start, offset, start - end.directoryOffset, end.totalEntries);
}

}  // namespace

void ForgetEntryAttributes() {
    if (tableBlock != nullptr) {
        GlobalUnlock(tableBlock);
        GlobalFree(tableBlock);
    }
    tableBlock = nullptr;
    table = nullptr;
    tableCount = 0;
    current = nullptr;
}

namespace {

const GlobalsReset globalsReset(ForgetEntryAttributes);

}  // namespace

// The file's position afterwards is not kept: the walk positions the file
// itself.
void ReadEntryAttributes(uint32_t archiveStart, uint32_t endRecordOffset) {
    ForgetEntryAttributes();
    if (endRecordOffset == 0) {
        return;
    }
    if (!ReadTable(archiveStart, endRecordOffset) || tableCount == 0) {
        ForgetEntryAttributes();
        return;
    }
    std::sort(table, table + tableCount,
              [](const EntryAttributes& a, const EntryAttributes& b) { return a.position < b.position; });
}

bool HasEntryAttributes() {
    return tableCount > 0;
}

void NoteEntryPosition(uint32_t localHeaderPosition) {
    EntryAttributes* const end = table + tableCount;
    const EntryAttributes* hit = std::lower_bound(
        table, end, localHeaderPosition,
        [](const EntryAttributes& entry, uint32_t position) { return entry.position < position; });
    current = hit != end && hit->position == localHeaderPosition ? hit : nullptr;
}

void ApplyEntryAttributes(int16_t handle) {
    if (current != nullptr) {
        FileSetEntryAttributes(handle, current->madeBy, current->external);
    }
}
