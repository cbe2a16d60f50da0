#include "make_sfx.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "byte_order.h"
#include "file_io.h"
#include "formats/pe_layout.h"
#include "formats/settings_marks.h"
#include "locator.h"
#include "messages.h"
#include "progress.h"
#include "refusal.h"
#include "stub_names.h"
#include "zip_directory.h"
#include "zip_rewrite.h"
#include "zip_writer.h"

namespace {

// The stub's bytes and where its locator record lies. The signature must
// occur exactly once: the stub finds its record as the first occurrence in
// its header, and a second copy would leave the choice to chance.
struct StubImage {
    std::vector<uint8_t> bytes;
    size_t recordOffset;
    bool isWindows;
};

// A signed Windows stub carries its certificate table at its end, named by
// the table's entry in its headers. The signature would not hold for the
// self-extractor (whose archive follows the stub) and must not be taken
// along: the table is cut off and its entry cleared, so that the
// self-extractor can be signed as a whole. A table anywhere else is not a
// layout that signing makes, and the stub is refused.
void DropSignature(std::vector<uint8_t>& bytes, const std::string& path) {
    PeSigningFields fields;
    if (!FindPeSigningFields(bytes.data(), bytes.size(), fields) || fields.certificateOffset == 0) {
        return;
    }
    uint8_t* entry = bytes.data() + fields.certificateOffset;
    const uint64_t tableOffset = Get32(entry);
    const uint64_t tableSize = Get32(entry + 4);
    if (tableOffset == 0 && tableSize == 0) {
        return;
    }
    if (tableOffset + tableSize != bytes.size() || tableOffset < fields.certificateOffset + 8) {
        throw Refusal(path + ": the stub's certificate table does not lie at its end, as a signature's does; "
                             "use the stub as it was built");
    }
    bytes.resize(size_t(tableOffset));
    Put32(entry, 0);
    Put32(entry + 4, 0);
    std::fprintf(stderr, "mksfx: warning: %s: the stub is signed; its signature is left out (sign the "
                         "self-extractor instead)\n", path.c_str());
}

// Writes the CheckSum of a Windows self-extractor, the sum of the whole
// file as written (read back in steps of 1 MiB).
void WritePeChecksum(OutputFile& output, size_t checksumOffset) {
    PeChecksum checksum(checksumOffset);
    std::vector<uint8_t> step;
    for (uint64_t at = 0, end = output.Position(); at < end; at += step.size()) {
        step.resize(size_t(std::min<uint64_t>(end - at, 1 << 20)));
        output.ReadBack(at, step);
        checksum.Add(step.data(), step.size());
    }
    uint8_t value[4];
    Put32(value, checksum.Value());
    output.WriteAt(checksumOffset, value);
}

StubImage LoadStub(const std::string& path) {
    StubImage stub{ReadWholeFile(path, StubSizeLimit), 0, false};
    PeSigningFields fields;
    stub.isWindows = FindPeSigningFields(stub.bytes.data(), stub.bytes.size(), fields);
    DropSignature(stub.bytes, path);
    stub.recordOffset = FindLocatorSignature(stub.bytes);
    if (stub.recordOffset == NoRecord) {
        throw Refusal(path + ": not a self-extractor stub (it holds no locator record)");
    }
    if (FindLocatorSignature(stub.bytes, stub.recordOffset + 1) != NoRecord) {
        throw Refusal(path + ": the locator record's signature occurs more than once in the stub");
    }
    if (stub.recordOffset + sizeof(LocatorRecord) > stub.bytes.size()) {
        throw Refusal(path + ": the stub ends inside its locator record");
    }
    return stub;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What goes into the archive, read and checked before the output is
// created (so that a folder's listing never holds the output's temporary
// file): a folder's files, or a ZIP archive's entries, with their names for
// the stub, and the settings with the marks that the names need.
struct ArchiveSource {
    std::vector<FolderEntry> files;
    std::unique_ptr<InputFile> zip;
    ZipDirectory directory;
    std::vector<std::string> names;
    Settings settings;
};

// Whether the file is to be a UTF-8 one; says so when mksfx chose it.
bool ChooseUtf8(const SfxRequest& request, const std::vector<NameSource>& names) {
    if (request.charset != Charset::Chosen) {
        return request.charset == Charset::Utf8;
    }
    const bool forNames = NamesNeedUtf8(names);
    const bool forSettings = SettingsNeedUtf8(request.settings);
    if (forNames || forSettings) {
        Note(std::string(forNames && forSettings ? "the names and settings need"
                         : forNames              ? "the names need"
                                                 : "the settings need") +
             " more than the DOS character set: the self-extractor runs with UTF-8 (its limits count bytes)");
    }
    return forNames || forSettings;
}

// The third string: the marks the file needs, in a fixed order; none for a
// classic file.
std::string MarksFor(bool utf8, bool installer) {
    std::string marks;
    for (auto [needed, mark] : {std::pair{utf8, SettingsMarkUtf8}, std::pair{installer, SettingsMarkInstaller}}) {
        if (!needed) {
            continue;
        }
        if (!marks.empty()) {
            marks.push_back(SettingsMarkSeparator);
        }
        marks.append(mark);
    }
    return marks;
}

ArchiveSource ReadSource(const SfxRequest& request, bool windowsStub) {
    ArchiveSource source;
    source.settings = request.settings;
    NameRules rules{IsFolder(request.input), request.settings.folder, false, windowsStub};
    std::vector<NameSource> names;
    if (rules.fromFolder) {
        source.files = ListFolder(request.input);
        names = FolderNames(source.files);
    } else {
        source.zip = std::make_unique<InputFile>(request.input);
        source.directory = ReadZipDirectory(*source.zip, request.input);
        CheckEntriesForStub(source.directory, request.input);
        names = EntryNames(source.directory, request.guessUtf8Names);
    }
    rules.utf8File = ChooseUtf8(request, names);
    source.settings.marks = MarksFor(rules.utf8File, request.installer);
    source.names = StubNames(names, rules, request.input);
    return source;
}

// The bytes that writing the archive reads (a folder's files, or the
// entries' data as stored in the ZIP), for the progress line, and the
// entries' sizes unzipped, for the summary.
struct SourceSizes {
    uint64_t toRead = 0;
    uint64_t unzipped = 0;
};

SourceSizes SizesOf(const ArchiveSource& source) {
    SourceSizes sizes;
    for (const FolderEntry& file : source.files) {
        if (!file.isFolder) {
            sizes.toRead += uint64_t(file.info.st_size);
        }
    }
    sizes.unzipped = sizes.toRead;
    for (const ZipEntry& entry : source.directory.entries) {
        sizes.toRead += entry.compressedSize;
        sizes.unzipped += entry.uncompressedSize;
    }
    return sizes;
}

// Writes the archive after the header; returns the end record's offset in
// the output.
uint64_t WriteArchive(const SfxRequest& request, const ArchiveSource& source, OutputFile& output) {
    ZipWriter writer(output, request.output, HasSettingsMark(source.settings.marks, SettingsMarkUtf8));
    if (!source.zip) {
        ZipFolder(request.input, source.files, source.names, request.level, writer);
        return writer.Finish({});
    }
    RewriteForStub(source.directory, source.names, *source.zip, writer);
    return writer.Finish(source.directory.comment);
}

}  // namespace

SfxSummary MakeSelfExtractor(const SfxRequest& request) {
    if (IsFolder(request.output)) {
        throw Refusal(request.output + ": is a folder; name the self-extractor file to write");
    }
    if (IsSameFile(request.input, request.output)) {
        throw Refusal(request.output + ": the output would overwrite the input");
    }
    StubImage stub = LoadStub(request.stub);
    const ArchiveSource source = ReadSource(request, stub.isWindows);
    std::vector<uint8_t> settingsBlock;
    if (HasSettings(source.settings)) {
        settingsBlock = EncodeSettingsBlock(source.settings);
    }
    std::vector<uint8_t> header = std::move(stub.bytes);
    uint32_t settingsOffset = settingsBlock.empty() ? 0 : uint32_t(header.size());
    header.insert(header.end(), settingsBlock.begin(), settingsBlock.end());

    // The header goes first with its record still blank, and again at the
    // end, once the record holds where the archive's end record lies.
    const SourceSizes sizes = SizesOf(source);
    OutputFile output(request.output);
    output.Append(header);
    StartReadProgress(sizes.toRead, request.showProgress);
    uint64_t endRecordOffset = WriteArchive(request, source, output);
    ClearReadProgress();
    FillLocatorRecord(header, stub.recordOffset, settingsOffset,
                      request.probeEndRecord ? uint32_t(endRecordOffset) : 0);
    output.WriteAt(0, header);
    if (PeSigningFields fields; FindPeSigningFields(header.data(), header.size(), fields)) {
        WritePeChecksum(output, fields.checksumOffset);
    }
    const uint64_t bytesOut = output.Position();
    output.Commit();
    return {source.files.size() + source.directory.entries.size(), sizes.unzipped, bytesOut,
            HasSettingsMark(source.settings.marks, SettingsMarkUtf8)};
}
