// Turning one local header into a file under the unzip-to folder.
//
// The walk calls the steps in this order, each only when the ones before
// let the entry go on: BuildTargetPath, InUseCheck, CreateFolders,
// ConfirmOverwrite, ExtractEntry. entryPath holds the entry's name (DOS
// set) and becomes its target path; entryPathDisplay holds the same path in
// the Windows set for messages, the status line and FileOpen. Every failure
// is a fatal message; every question's Cancel unwinds with AbortCancel.
#include "archive/entry_extraction.h"

#include <cstring>

#include "archive/archive_walk.h"
#include "archive/entries_ahead.h"
#include "archive/entry_attributes.h"
#include "archive/program_decoder.h"
#include "archive/walk_display.h"
#include "fileio/dos_error.h"
#include "fileio/file_layer.h"
#include "fileio/path_base_name.h"
#include "formats/dos_path.h"
#include "inflate/staging.h"
#include "inflate/stored_copy.h"
#include "platform/abort_frame.h"
#include "platform/host_services.h"
#include "platform/platform_events.h"
#include "platform/process_globals.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"

namespace {

constexpr uint16_t OutputOpenFlags = OpenBinary | OpenTruncate | OpenCreate | OpenReadWrite;  // 0x8302

// True when some component of name, between separators or the ends, is
// exactly "..": such a name would leave the unzip-to folder.
bool HasTwoDotComponent(const char* name) {
    const char* start = name;
    for (const char* c = name;; ++c) {
        if (*c == 0 || IsSeparator(*c)) {
            if (c - start == 2 && start[0] == '.' && start[1] == '.') {
                return true;
            }
            if (*c == 0) {
                return false;
            }
            start = c + 1;
        }
    }
}

// Joins unzipFolder, one separator and the entry name (without one leading
// separator of its own) into joined, cut to the 261 characters of a path
// buffer. False when it had to be cut: the target path is too long.
bool JoinFolderAndName(char (&joined)[PathBufferSize]) {
    const size_t folderLength = std::strlen(state.unzipFolder);
    const bool addSeparator = folderLength > 0 && !IsSeparator(state.unzipFolder[folderLength - 1]);
    const char* name = state.entryPath + (IsSeparator(state.entryPath[0]) ? 1 : 0);
    wsprintf(joined, sizeof joined, addSeparator ? "%s\\%s" : "%s%s", state.unzipFolder, name);
    return folderLength + addSeparator + std::strlen(name) < sizeof joined;
}

// The longest target path the file layer takes (its private copies).
constexpr size_t LongestTarget = PrivatePathSize - 1;

// A target path too long for the file layer (cutPath holds it as far as it
// fits). An unzip stops there as at a file that cannot be created, naming
// the path. A run that writes nothing marks and counts the entry instead,
// and goes on with the path cut to what the file layer takes, so that the
// entry is decoded and checked like any other.
void TargetTooLong(char (&cutPath)[PathBufferSize]) {
    if (!state.longTargetsGoOn) {
        OemToAnsi(cutPath, cutPath);
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(CreateFailed), cutPath);
        FatalMessage(state.messageText, ExitNotCreated);
    }
    state.targetTooLong = true;
    ++state.targetsTooLong;
    cutPath[LongestTarget] = 0;
}

bool IsBareDrive(const char* prefix) {
    return prefix[0] != 0 && prefix[1] == ':' && prefix[2] == 0;
}

// Makes the folder prefix unless it is there already (or is a bare drive).
// A folder that cannot be made ends the unzip, named in the Windows set.
void MakeFolder(char* prefix) {
    if (PathExists(prefix) == 0 || IsBareDrive(prefix)) {
        return;
    }
    if (DirMake(prefix) == -1) {
        OemToAnsi(prefix, prefix);
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(FolderCreateFailed), prefix);
        FatalMessage(state.messageText, ExitNotCreated);
    }
}

// An entry decoded ahead (entries_ahead.h): its whole stages, summed
// already, handed to the decoder's sink as the decoder's own would hand
// them (the sink writes, checks and pumps); its partial last stage left in
// the output stage for WriteLastStage, as the decode leaves it. The own
// file is moved on as the decoder read it, so that the walk goes on from
// where its own reads would have left it. A read that failed ends the
// entry there, with the message of the walk's own failed read. An entry
// whose rest is the walk's own is decoded on from there by the walk's
// decoder, as its own decode would go on.
void WriteDecodedEntry(Decoder& decoder, DecodedEntry& entry) {
    OutputStage& out = decoder.outputStage;
    uint32_t read = 0;
    DecodedRun run;
    while (entry.NextRun(run)) {
        const uint8_t* bytes = run.bytes;
        uint32_t left = run.size;
        for (; left >= StageChunk; bytes += StageChunk, left -= StageChunk) {
            decoder.sink->Write(bytes, StageChunk);
        }
        std::memcpy(out.outBuffer, bytes, left);
        out.outPos = out.outBuffer + left;
        out.outCount = static_cast<int16_t>(left);
        if (run.inputRead != read) {
            SkipBytes(run.inputRead - read);
            read = run.inputRead;
        }
    }
    const DecodedEnd end = entry.End();
    if (end.inputRead != read) {
        SkipBytes(end.inputRead - read);
    }
    state.localHeader.compressedSize = state.localHeader.compressedSize - end.inputRead;
    if (end.readFailed) {
        ReportReadError();
    }
    decoder.runningCrc = end.wholeStagesCrc;
    if (end.rest != nullptr) {
        std::memcpy(decoder.slidingWindow.windowBuffer, end.rest->window, WindowSize);
        InflateFromOrReport(decoder, end.rest->windowPos, end.rest->skipBits);  // damage shows in the CRC-32
    }
}

// The file could not be created, or not put in place at its close (a
// host writes a file that replaces another as a new one, which takes the
// old one's name when it is closed).
[[noreturn]] void ReportNotCreated() {
    wsprintf(state.messageText, sizeof state.messageText, TextSlot(CreateFailed), state.entryPathDisplay);
    FatalMessage(state.messageText, ExitNotCreated);
}

void CompareCrc() {
    state.runningCrc = ~state.runningCrc;
    if (state.runningCrc != state.localHeader.crc32) {
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(CrcMismatch),
                 state.entryPathDisplay, state.runningCrc, state.localHeader.crc32);
        FatalMessage(state.messageText, ExitBadCrc);
    }
}

}  // namespace

// The target path: unzipFolder, a separator and the name, every "/" made a
// "\". 0 passes the entry over in silence: a name with a ".." component, or
// a name the host cannot hold as plain files and folders. A target path too
// long for the path buffers ends an unzip with the message of a file that
// cannot be created (one a little shorter, which the file layer's 259
// characters do not hold, meets that message at its creation); a run that
// writes nothing marks both and goes on (TargetTooLong).
uint16_t BuildTargetPath() {
    state.targetTooLong = false;
    const bool leavesFolder = HasTwoDotComponent(state.entryPath) || !HostHoldsEntryName(state.entryPath);
    if (state.unzipFolder[0] != 0) {
        char joined[PathBufferSize];
        if (!JoinFolderAndName(joined)) {
            if (leavesFolder) {
                return EntryPassedOver;
            }
            TargetTooLong(joined);
        }
        lstrcpy(state.entryPath, joined);
    }
    for (char* c = state.entryPath; *c != 0; ++c) {
        if (*c == '/') {
            *c = '\\';
        }
    }
    if (leavesFolder) {
        return EntryPassedOver;
    }
    if (state.longTargetsGoOn && std::strlen(state.entryPath) > LongestTarget) {
        TargetTooLong(state.entryPath);
    }
    return EntryGoesOn;
}

// A folder entry (its name ends in a separator, it has no data): its folder
// and those on the way to it are made, under the unzip-to folder, as a
// file's are. It counts nowhere. A name BuildTargetPath passes over makes
// nothing; a target too long ends the unzip as a file's does. In a run
// that writes nothing, a target cut to fit still ends in a separator, so
// that the entry's own folder, cut, is made as well (and seen).
void MakeFolderEntry() {
    if (BuildTargetPath() != EntryGoesOn) {
        return;
    }
    const size_t length = std::strlen(state.entryPath);
    if (state.targetTooLong && !IsSeparator(state.entryPath[length - 1])) {
        state.entryPath[length] = '\\';
        state.entryPath[length + 1] = 0;
    }
    CreateFolders();
}

// An entry whose name is too long to be read whole (entryPath holds its
// first 261 characters), in an unzip: passed over in silence when that
// part has a ".." component, as BuildTargetPath passes such names over;
// otherwise its target is too long, reported as BuildTargetPath reports
// one. (A run that writes nothing takes such an entry through
// BuildTargetPath, which marks it.)
void PassOverLongName() {
    if (HasTwoDotComponent(state.entryPath)) {
        return;
    }
    char joined[PathBufferSize];
    JoinFolderAndName(joined);
    TargetTooLong(joined);
}

// 1 when the target file is the file of a loaded program or library and the
// user lets it be passed over; such a file is never written over in place.
uint16_t InUseCheck() {
    if (!state.isWin31 && !state.isWin95) {
        return TargetFree;
    }
    char moduleName[PathBufferSize] = {};
    const HMODULE module = GetModuleHandle(state.entryPath);
    if (module != 0) {
        GetModuleFileName(module, moduleName, PathBufferSize - 1);
    }
    if (lstrcmpi(moduleName, state.entryPath) != 0) {
        return TargetFree;
    }
    OemToAnsi(state.entryPath, state.entryPathDisplay);
    char question[MessageTextSize];
    wsprintf(question, sizeof question, TextSlot(FileInUse), state.entryPathDisplay);
    if (MessageBox(state.dialogWindow, question, ProgramTitle, MB_OKCANCEL) != IDOK) {
        Throw(AbortCancel);
    }
    return TargetInUse;
}

namespace {

// The folder whose folders, outermost first, the last entry found or made:
// its target path up to the last separator (empty when none is known). The
// entries of an archive come folder by folder, so the next one's prefixes
// that lie on this path are not tested again. Should one of them have gone
// since, the file cannot be created, and CreateOutputFile tests and makes
// them all again before it tries once more (foldersTakenAsKnown).
char knownFolder[PathBufferSize];
bool foldersTakenAsKnown;

// Whether the prefix is knownFolder or one of its own prefixes.
bool IsKnownFolder(const char* prefix) {
    const size_t length = std::strlen(prefix);
    return std::strncmp(prefix, knownFolder, length) == 0 &&
           (knownFolder[length] == 0 || knownFolder[length] == '\\');
}

}  // namespace

void ForgetKnownFolders() {
    knownFolder[0] = 0;
}

namespace {

const GlobalsReset globalsReset([] {
    ForgetKnownFolders();
    foldersTakenAsKnown = false;
});

}  // namespace

// Makes every missing folder on the target path, outermost first: for
// C:\OUT\A\B.TXT the prefixes C:, C:\OUT and C:\OUT\A in turn, but for those
// that the last entry found or made. Folders stay, whatever happens to the
// entry afterwards.
uint16_t CreateFolders() {
    char copy[PathBufferSize];
    lstrcpy(copy, state.entryPath);
    char* scan = copy + (IsSeparator(copy[0]) ? 1 : 0);
    char* const end = PathBaseName(copy);
    foldersTakenAsKnown = false;
    while (scan < end) {
        while (!IsSeparator(*scan)) {
            ++scan;
        }
        *scan = 0;
        if (IsKnownFolder(copy)) {
            foldersTakenAsKnown = true;
        } else {
            MakeFolder(copy);
        }
        *scan++ = '\\';
    }
    end[end > copy ? -1 : 0] = 0;
    lstrcpy(knownFolder, copy);
    return EntryGoesOn;
}

// EntryPassedOver when the target is a file that this unzip has written
// already: a message names it (no question: nothing is lost). The count of
// such entries follows the count of files, and the unzip ends with its own
// exit code unless something worse happens.
uint16_t TargetNotUnzippedYet() {
    if (!HostWroteInThisUnzip(state.entryPath)) {
        return EntryGoesOn;
    }
    ++state.entriesPassedOver;
    if (state.exitCode == ExitSuccess) {
        state.exitCode = ExitPassedOver;
    }
    OemToAnsi(state.entryPath, state.entryPathDisplay);
    wsprintf(state.messageText, sizeof state.messageText, AlreadyUnzippedText, state.entryPathDisplay);
    MessageBox(state.dialogWindow, state.messageText, ProgramTitle, MB_OK);
    return EntryPassedOver;
}

// 1 to write the file, 0 to pass the entry over and leave the existing file
// untouched.
uint16_t ConfirmOverwrite() {
    if (state.overwriteSilently || PathExists(state.entryPath) != 0) {
        return EntryGoesOn;
    }
    OemToAnsi(state.entryPath, state.entryPathDisplay);
    char question[MessageTextSize];
    wsprintf(question, sizeof question, TextSlot(OverwriteQuestion), state.entryPathDisplay);
    const int answer = MessageBox(state.dialogWindow, question, ProgramTitle, MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
        Throw(AbortCancel);
    }
    return answer == IDYES ? EntryGoesOn : EntryPassedOver;
}

// Creates the file, copies or decodes the data into it through the
// program's decoder (from the own file, to the output file and the pump),
// gives it the DOS date and time of the local header, closes it (a close
// that fails is a file not created) and compares its CRC-32, which the
// decoder summed.
// The count goes up once the data are produced, before the last write: a
// failed comparison ends the unzip, so the count is shown only when every
// entry passed. A damaged file stays on disk after its message.
void ExtractEntry() {
    Decoder& decoder = programDecoder;
    StartFileStream(decoder);
    CreateOutputFile();
    const uint16_t method = state.localHeader.method;
    if (method != MethodStored && method != MethodDeflated) {
        FatalMessage(TextSlot(MethodUnsupported), ExitUnsupported);
    }
    CurrentWalkDisplay().ShowEntryStatus();
    if (DecodedEntry* ahead = TakeDecodedAhead()) {
        WriteDecodedEntry(decoder, *ahead);
    } else if (method == MethodStored) {
        CopyStored(decoder);
    } else {
        InflateOrReport(decoder);  // damage shows in the CRC-32 comparison
    }
    ++state.filesUnzipped;
    WriteLastStage(decoder);
    state.runningCrc = decoder.runningCrc;
    FileSetDateTime(state.outHandle, state.localHeader.date, state.localHeader.time);
    ApplyEntryAttributes(state.outHandle);
    const int16_t closed = FileClose(state.outHandle);
    state.outHandle = 0;
    if (closed != 0) {
        ReportNotCreated();
    }
    CompareCrc();
}

// Opens the target through its Windows form (FileOpen derives the DOS form
// again); an existing file is emptied. The host learns the size the local
// header gives first, so that it can reserve the file's space at once.
void CreateOutputFile() {
    OemToAnsi(state.entryPath, state.entryPathDisplay);
    PlatformNotifyFileExpected(state.localHeader.uncompressedSize);
    state.outHandle = FileOpen(state.entryPathDisplay, OutputOpenFlags);
    if (state.outHandle == -1 && foldersTakenAsKnown) {
        // A folder taken as known may have gone since it was found.
        ForgetKnownFolders();
        CreateFolders();
        state.outHandle = FileOpen(state.entryPathDisplay, OutputOpenFlags);
    }
    if (state.outHandle == -1) {
        ReportNotCreated();
    }
}
