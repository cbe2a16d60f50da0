#include "startup/header_check.h"

#include <cstring>

#include "fileio/file_layer.h"
#include "formats/little_endian.h"
#include "formats/pe_layout.h"
#include "formats/zip_records.h"
#include "inflate/crc32.h"
#include "platform/win16.h"
#include "startup/startup.h"
#include "state/bytes_differ.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"

namespace {

constexpr uint32_t SignatureLength = 8;
constexpr uint32_t CrcFieldEnd = LocatorCrcOffset + 4;  // HeaderCrc must lie in the header
constexpr int16_t FromStart = 0;
constexpr int16_t FromEnd = 2;

// The first position in block[0, length) where the signature starts, or
// length when there is none. Positions 0 to length - 8 are examined in
// ascending order; the full comparison runs only where the first byte
// matches, and memchr skips the runs in between at its own speed (the
// record sits past a megabyte of image, so a byte-at-a-time search was most
// of the start-up's time).
uint32_t FindSignature(const uint8_t* block, uint32_t length, const uint8_t* signature) {
    if (length < SignatureLength) {
        return length;
    }
    const uint8_t* const last = block + (length - SignatureLength);
    for (const uint8_t* at = block; at <= last; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, signature[0], size_t(last - at) + 1));
        if (at == nullptr) {
            break;
        }
        if (BytesDiffer(at, signature, SignatureLength) == 0) {
            return uint32_t(at - block);
        }
    }
    return length;
}

// Counts as zero the two fields of a Windows image's headers that signing
// it writes, its CheckSum and its certificate-table entry, as the
// signature's own hash leaves them out: a self-extractor signed after it
// was made still checks out. An image of another kind has neither.
void ClearSigningFields(uint8_t* block, uint32_t length) {
    PeSigningFields fields;
    if (!FindPeSigningFields(block, length, fields)) {
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        block[fields.checksumOffset + i] = 0;
    }
    for (uint32_t i = 0; fields.certificateOffset != 0 && i < 8; ++i) {
        block[fields.certificateOffset + i] = 0;
    }
}

// Reads the header into block and checks it: one read, the first copy of
// the signature taken to be the record, its HeaderCrc bytes (and a Windows
// image's signing fields) counted as zero, the CRC-32 of the whole block
// compared with crc. The HeaderCrc bytes of that first copy must lie inside
// the header; a copy nearer its end cannot be the record.
bool HeaderIsSound(uint8_t* block, uint32_t length, uint32_t crc,
                   const volatile LocatorRecord& record) {
    if (FileSeek(state.selfHandle, 0, FromStart) != 0 || length == 0) {
        return false;
    }
    int32_t read = FileRead(state.selfHandle, block, length);
    if (read < 0 || static_cast<uint32_t>(read) != length) {
        return false;
    }

    uint8_t signature[SignatureLength];
    for (uint32_t i = 0; i < SignatureLength; ++i) {
        signature[i] = record.signature[i];
    }
    uint32_t place = FindSignature(block, length, signature);
    if (place == length || length - place < CrcFieldEnd) {
        return false;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        block[place + LocatorCrcOffset + i] = 0;
    }
    ClearSigningFields(block, length);

    state.runningCrc = 0xFFFFFFFF;
    CrcAccumulate(block, length);
    state.runningCrc = ~state.runningCrc;
    return state.runningCrc == crc;
}

}  // namespace

// The header is [0, length) of the own file: the image, any filler and the
// settings block, read whole into one global block, which is released
// whatever the outcome. crc is the record's value as the stub has loaded it,
// so a changed HeaderCrc in the file is found too.
//
// A HeaderLength beyond the end of the file cannot be read whole: it is a
// damaged header before any block of that size is asked for (the field is
// 32 bits wide, and a file from a stranger may ask for 4 GiB). A file whose
// length the seek cannot answer (beyond 4 GiB - 1) is not measured.
uint16_t CheckHeader(uint32_t length, uint32_t crc, const volatile LocatorRecord& record) {
    const int32_t fileLength = FileSeek(state.selfHandle, 0, FromEnd);
    if (fileLength != -1 && length > static_cast<uint32_t>(fileLength)) {
        HeaderCorrupt();
    }
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
    if (handle == nullptr) {
        FatalMessage(HeaderCorruptText, ExitNoMemory);
    }
    bool sound = HeaderIsSound(static_cast<uint8_t*>(GlobalLock(handle)), length, crc, record);
    GlobalUnlock(handle);
    GlobalFree(handle);
    if (!sound) {
        HeaderCorrupt();
    }
    return 0;
}

// Seeking past the end of the file succeeds; the read there then delivers
// fewer than 4 bytes, so a shortened file fails here. The offset is an
// unsigned position up to 4 GiB - 1; the seek from the start carries it
// bit for bit and answers it the same way.
void ProbeEndRecord() {
    uint32_t offset = OwnLocatorRecord().endRecordOffset;
    if (offset == 0) {
        return;
    }
    // A seek that fails answers -1, which is also 0xFFFFFFFF: the failure is
    // told by the error it leaves, so that the read never happens wherever
    // the file stands after it. A position other than the one asked for is
    // damage as well.
    uint8_t bytes[4];
    const int32_t reached = FileSeek(state.selfHandle, static_cast<int32_t>(offset), FromStart);
    bool present = LastDosError == 0 && static_cast<uint32_t>(reached) == offset &&
                   FileRead(state.selfHandle, bytes, 4) == 4 && Get32(bytes) == EndRecordSignature;
    if (!present) {
        FatalMessage(TextSlot(ZipChanged), ExitDamaged);
    }
}
