#include "make_sfx.h"

#include <sys/stat.h>

#include <memory>

#include "file_io.h"
#include "locator.h"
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
};

StubImage LoadStub(const std::string& path) {
    StubImage stub{ReadWholeFile(path, StubSizeLimit), 0};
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
// the stub.
struct ArchiveSource {
    std::vector<FolderEntry> files;
    std::unique_ptr<InputFile> zip;
    ZipDirectory directory;
    std::vector<std::string> names;
};

ArchiveSource ReadSource(const SfxRequest& request) {
    ArchiveSource source;
    NameRules rules{IsFolder(request.input), request.settings.folder};
    if (rules.fromFolder) {
        source.files = ListFolder(request.input);
        source.names = StubNames(FolderNames(source.files), rules, request.input);
        return source;
    }
    source.zip = std::make_unique<InputFile>(request.input);
    source.directory = ReadZipDirectory(*source.zip, request.input);
    CheckEntriesForStub(source.directory, request.input);
    source.names = StubNames(EntryNames(source.directory), rules, request.input);
    return source;
}

// Writes the archive after the header; returns the end record's offset in
// the output.
uint64_t WriteArchive(const SfxRequest& request, const ArchiveSource& source, OutputFile& output) {
    ZipWriter writer(output, request.output);
    if (!source.zip) {
        ZipFolder(request.input, source.files, source.names, request.level, writer);
        return writer.Finish({});
    }
    RewriteForStub(source.directory, source.names, *source.zip, writer);
    return writer.Finish(source.directory.comment);
}

}  // namespace

void MakeSelfExtractor(const SfxRequest& request) {
    if (IsFolder(request.output)) {
        throw Refusal(request.output + ": is a folder; name the self-extractor file to write");
    }
    if (IsSameFile(request.input, request.output)) {
        throw Refusal(request.output + ": the output would overwrite the input");
    }
    std::vector<uint8_t> settingsBlock;
    if (HasSettings(request.settings)) {
        settingsBlock = EncodeSettingsBlock(request.settings);
    }
    StubImage stub = LoadStub(request.stub);
    std::vector<uint8_t> header = std::move(stub.bytes);
    uint32_t settingsOffset = settingsBlock.empty() ? 0 : uint32_t(header.size());
    header.insert(header.end(), settingsBlock.begin(), settingsBlock.end());

    // The header goes first with its record still blank, and again at the
    // end, once the record holds where the archive's end record lies.
    const ArchiveSource source = ReadSource(request);
    OutputFile output(request.output);
    output.Append(header);
    uint64_t endRecordOffset = WriteArchive(request, source, output);
    FillLocatorRecord(header, stub.recordOffset, settingsOffset,
                      request.probeEndRecord ? uint32_t(endRecordOffset) : 0);
    output.WriteAt(0, header);
    output.Commit();
}
