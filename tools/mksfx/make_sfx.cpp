#include "make_sfx.h"

#include <sys/stat.h>

#include "file_io.h"
#include "folder_zip.h"
#include "locator.h"
#include "refusal.h"
#include "zip_directory.h"
#include "zip_rewrite.h"

namespace {

// The stub's bytes and where its locator record lies. The signature must
// occur exactly once: the stub finds its record as the first occurrence in
// its header, and a second copy would leave the choice to chance.
struct StubImage {
    std::vector<uint8_t> bytes;
    size_t recordOffset;
};

StubImage LoadStub(const std::string& path) {
    StubImage stub{ReadWholeFile(path), 0};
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
    std::vector<uint8_t> zip = IsFolder(request.input) ? ZipFolder(request.input) : ReadWholeFile(request.input);
    ZipDirectory directory = ReadZipDirectory(zip, request.input);
    CheckEntriesForStub(directory, request.input);

    std::vector<uint8_t> header = std::move(stub.bytes);
    uint32_t settingsOffset = settingsBlock.empty() ? 0 : uint32_t(header.size());
    header.insert(header.end(), settingsBlock.begin(), settingsBlock.end());
    if (header.size() > 0xFFFFFFFF) {
        throw Refusal(request.stub + ": the stub is too large");
    }
    RewrittenArchive archive = RewriteForStub(directory, uint32_t(header.size()), request.input);
    uint32_t endRecordOffset = request.probeEndRecord ? uint32_t(header.size()) + archive.endRecordOffset : 0;
    FillLocatorRecord(header, stub.recordOffset, settingsOffset, endRecordOffset);
    WriteExecutable(request.output, {header, archive.bytes});
}
