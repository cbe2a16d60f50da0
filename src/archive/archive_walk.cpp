// The forward walk over the appended ZIP archive.
//
// The archive is read strictly forward from HeaderLength, record by record:
// a 4-byte signature, then the record's fixed part in one read, then its
// name. Nothing is looked up through the central directory but the
// entries' attributes, read before the walk (entry_attributes.h);
// everything else an entry needs comes from its local header. Every
// failure is a fatal message that unwinds to the abort frame that
// ExtractAll sets.
#include "archive/archive_walk.h"

#include "archive/entries_ahead.h"
#include "archive/entry_attributes.h"
#include "archive/entry_extraction.h"
#include "archive/walk_display.h"
#include "fileio/file_layer.h"
#include "formats/dos_path.h"
#include "formats/little_endian.h"
#include "formats/zip_records.h"
#include "platform/abort_frame.h"
#include "platform/host_services.h"
#include "platform/platform_events.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"
#include "state/own_locator_record.h"
#include "state/text_slots.h"

namespace {

constexpr int16_t SeekFromStart = 0;
constexpr int16_t SeekFromHere = 1;

// The largest distance one relative seek carries: its offset is signed.
constexpr uint32_t LargestSkip = 0x7FFFFFFF;

void ReadFixedPart(void* record, uint32_t length) {
    if (FileRead(state.selfHandle, record, length) != static_cast<int32_t>(length)) {
        ReportReadError();
    }
}

// A name that does not fit entryPath (261 characters): its first 261
// characters are read into it, to be named in a message, the rest is
// skipped but for its last character, which decides whether the entry is a
// folder. Returns true for a folder entry.
bool ReadLongName(uint16_t length) {
    char last[2];
    ReadEntryName(PathBufferSize - 1, state.entryPath);
    SkipBytes(length - PathBufferSize);
    ReadEntryName(1, last);
    return IsSeparator(last[0]);
}

// What a local header's name makes of its entry.
struct EntryName {
    bool folder;    // the name ends in a separator
    bool tooLong;   // too long to be read whole (entryPath holds its beginning)
};

// Reads a local header's name into entryPath.
EntryName ReadLocalName(uint16_t length) {
    if (length >= PathBufferSize) {
        return {ReadLongName(length), true};
    }
    ReadEntryName(length, state.entryPath);
    return {length > 0 && IsSeparator(state.entryPath[length - 1]), false};
}

// The decision chain of entry extraction; true when the entry was
// extracted (the file then stands right after its data), false when it is
// passed over.
bool ExtractOrPassOver() {
    if (BuildTargetPath() == EntryPassedOver || InUseCheck() == TargetInUse) {
        return false;
    }
    CreateFolders();
    if (TargetNotUnzippedYet() == EntryPassedOver || ConfirmOverwrite() == EntryPassedOver) {
        return false;
    }
    ExtractEntry();
    return true;
}

}  // namespace

// Skips count bytes forward. The walk never seeks backwards, so a count is
// an unsigned distance: one of 2 GiB or more (a compressed size can be up to
// 4 GiB - 1) is taken in pieces that each fit the signed offset, where one
// seek would turn it into a step back. The results are not examined: a skip
// past the end shows as a failed read of the next signature.
void SkipBytes(uint32_t count) {
    do {
        const uint32_t piece = count < LargestSkip ? count : LargestSkip;
        FileSeek(state.selfHandle, static_cast<int32_t>(piece), SeekFromHere);
        count -= piece;
    } while (count > 0);
}

namespace {

// The output files that the host completes behind the walk (the command
// line's threads) are complete before the walk ends. One that failed is
// told as that file's own failed write or close would have been, with its
// exit code; inside the walk's frame (fatal) the unzip stops there, and
// after another failure has stopped it the message follows that one's,
// whose exit code stays.
void AwaitOutputFiles(bool fatal) {
    LateFileFailure failure;
    if (PlatformAwaitOutputFiles(failure)) {
        return;
    }
    char shown[PathBufferSize];
    lstrcpyn(shown, failure.dosPath.c_str(), sizeof shown);
    OemToAnsi(shown, shown);
    wsprintf(state.messageText, sizeof state.messageText,
             TextSlot(failure.writeFailed ? WriteFailed : CreateFailed), shown);
    if (fatal) {
        FatalMessage(state.messageText, failure.writeFailed ? ExitWriteFailed : ExitNotCreated);
    }
    MessageBox(state.dialogWindow, state.messageText, ProgramTitle, MB_OK | MB_ICONHAND);
}

}  // namespace

int16_t ExtractAll() {
    const int16_t code = Catch([] {
        CurrentWalkDisplay().SetStockCursor(IDC_WAIT);
        ForgetKnownFolders();
        PlatformNotifyUnzipStarting(state.unzipFolder);
        ReadEntryAttributes(OwnLocatorRecord().headerLength, OwnLocatorRecord().endRecordOffset);
        const int32_t start = static_cast<int32_t>(OwnLocatorRecord().headerLength);
        if (FileSeek(state.selfHandle, start, SeekFromStart) != start) {
            FatalMessage(TextSlot(IoFailed), ExitDamaged);
        }
        if (EntriesAhead* ahead = InstalledEntriesAhead()) {
            ahead->WalkStarting(static_cast<uint32_t>(start));
        }
        WalkArchive();
        AwaitOutputFiles(true);
    });
    if (EntriesAhead* ahead = InstalledEntriesAhead()) {
        ahead->WalkEnded();
    }
    if (code != 0) {
        // The frame is reached a second time: the busy cursor again, then the
        // partly written file is given up and closed. The host leaves a new
        // file as far as it got, and drops one that was to replace a file,
        // so that the file that was there stays.
        // A cancelled question is the user's abort; every other unwind has
        // recorded its own outcome.
        if (code == AbortCancel) {
            state.exitCode = ExitAborted;
        }
        CurrentWalkDisplay().SetStockCursor(IDC_WAIT);
        if (state.outHandle != 0) {
            PlatformNotifyFileAbandoned(static_cast<uint16_t>(state.outHandle));
            FileClose(state.outHandle);
            state.outHandle = 0;
        }
        AwaitOutputFiles(false);
    }
    ForgetEntryAttributes();
    PlatformNotifyUnzipEnded();
    CurrentWalkDisplay().SetStockCursor(IDC_ARROW);
    return code;
}

void WalkArchive() {
    for (;;) {
        uint8_t bytes[SignatureSize];
        ReadFixedPart(bytes, sizeof bytes);
        const uint32_t signature = Get32(bytes);
        if (signature == LocalHeaderSignature) {
            HandleLocalHeader();
        } else if (signature == CentralHeaderSignature) {
            SkipCentralHeader();
        } else if (signature == EndRecordSignature) {
            ReadEndRecord();
            return;
        } else {
            FatalMessage(TextSlot(ZipHeaderInvalid), ExitDamaged);
        }
    }
}

// One entry. A folder entry makes its folder and ends right after its extra
// field: neither data nor a data descriptor is skipped, so one that carries
// data is refused where its data are read as the next record (and makes
// no folder). A name too long to be read whole stops an unzip (or is passed
// over); a run that writes nothing takes it through the decision chain as
// any other, which marks its target as too long.
void HandleLocalHeader() {
    if (HasEntryAttributes() || InstalledEntriesAhead() != nullptr) {
        const auto signatureEnd = static_cast<uint32_t>(FileSeek(state.selfHandle, 0, SeekFromHere));
        const uint32_t headerOffset = signatureEnd - static_cast<uint32_t>(SignatureSize);
        NoteEntryPosition(headerOffset);
        NoteLocalHeaderAt(headerOffset);
    }
    LocalHeader& header = state.localHeader;
    ReadFixedPart(&header, sizeof header);
    const EntryName name = ReadLocalName(header.nameLength);
    const bool passOverLongName = name.tooLong && !state.longTargetsGoOn;
    SkipBytes(header.extraLength);
    if (name.folder) {
        if (header.compressedSize != 0) {
            return;
        }
        if (passOverLongName) {
            PassOverLongName();
        } else {
            MakeFolderEntry();
        }
        return;
    }
    if (passOverLongName) {
        PassOverLongName();
        SkipBytes(header.compressedSize);
    } else if (!ExtractOrPassOver()) {
        SkipBytes(header.compressedSize);
    }
    if (header.flags & FlagDataDescriptor) {
        SkipBytes(DataDescriptorSize);  // only its length matters; it is never read
    }
}

// The central directory repeats what the local headers said; its names are
// read and have no effect, and only its three lengths are used, to pass over
// the rest of the record.
void SkipCentralHeader() {
    ZipCentralHeader record;
    ReadFixedPart(&record, sizeof record);
    if (record.nameLength >= PathBufferSize) {
        SkipBytes(record.nameLength);
    } else {
        ReadEntryName(record.nameLength, state.entryPath);
    }
    SkipBytes(record.extraLength);
    SkipBytes(record.commentLength);
}

// The end record ends the walk; nothing after its comment is read.
void ReadEndRecord() {
    ZipEndRecord record;
    ReadFixedPart(&record, sizeof record);
    SkipBytes(record.commentLength);
}

void ReadEntryName(uint16_t length, char* buffer) {
    ReadFixedPart(buffer, length);
    buffer[length] = 0;
}

void ReportReadError() {
    wsprintf(state.messageText, sizeof state.messageText, TextSlot(ReadFailed), state.ownPath);
    FatalMessage(state.messageText, ExitReadFailed);
}
