#include "zip_rewrite.h"

#include <algorithm>

#include "formats/zip_records.h"
#include "refusal.h"

namespace {

constexpr size_t CopyChunk = 1 << 20;
constexpr uint16_t VersionDeflate = 20;  // what an entry needs without its Zip64 fields

std::string MethodName(uint16_t method) {
    switch (method) {
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "xz";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return "";
    }
}

bool IsFolderName(Bytes name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// What keeps the stub from unzipping the entry, or "" when nothing does.
std::string StubProblem(const ZipEntry& entry) {
    if ((entry.flags | entry.localFlags) & FlagEncrypted) {
        return "is encrypted";
    }
    if (entry.method != MethodStored && entry.method != MethodDeflated) {
        std::string name = MethodName(entry.method);
        return "uses compression method " + std::to_string(entry.method) + (name.empty() ? "" : " (" + name + ")") +
               "; only stored (0) and deflated (8) entries can be unzipped";
    }
    if (IsFolderName(entry.name) && entry.uncompressedSize != 0) {
        return "is a folder entry with data";
    }
    return "";
}

// The entry's headers as the stub reads them: no data descriptor, and no
// UTF-8 flag, since the name is in the DOS set. A folder entry carries no
// data: the stub expects the next record right after its extra field, so the
// empty deflate stream that some tools store for a folder becomes an empty
// stored entry.
EntryFields StubFields(const ZipEntry& entry) {
    const bool emptyFolder = IsFolderName(entry.name) && entry.compressedSize != 0;
    const uint16_t notNeeded = FlagDataDescriptor | FlagUtf8Name;
    EntryFields fields = entry;
    if (entry.hasZip64Fields) {
        fields.versionNeeded = std::min(entry.versionNeeded, VersionDeflate);
        fields.localVersionNeeded = std::min(entry.localVersionNeeded, VersionDeflate);
    }
    fields.flags = uint16_t(entry.flags & ~notNeeded);
    fields.localFlags = uint16_t(entry.localFlags & ~notNeeded);
    if (emptyFolder) {
        fields.method = MethodStored;
        fields.crc = 0;
        fields.compressedSize = 0;
    }
    return fields;
}

}  // namespace

void CheckEntriesForStub(const ZipDirectory& directory, const std::string& what) {
    std::string problems;
    for (const ZipEntry& entry : directory.entries) {
        std::string problem = StubProblem(entry);
        if (!problem.empty()) {
            problems += "\n\"" + DisplayName(entry) + "\" " + problem;
        }
    }
    if (!problems.empty()) {
        throw Refusal(what + ": the self-extractor cannot unzip these entries:" + problems);
    }
}

std::vector<NameSource> EntryNames(const ZipDirectory& directory) {
    std::vector<NameSource> names;
    names.reserve(directory.entries.size());
    for (const ZipEntry& entry : directory.entries) {
        names.push_back({std::string(entry.name.begin(), entry.name.end()), Utf8Name(entry), IsFolderName(entry.name)});
    }
    return names;
}

void RewriteForStub(const ZipDirectory& directory, const std::vector<std::string>& names, const InputFile& input,
                    ZipWriter& writer) {
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const ZipEntry& entry = directory.entries[i];
        const EntryFields fields = StubFields(entry);
        const std::initializer_list<uint16_t> dropped = {Zip64ExtraId, UnicodePathExtraId};
        writer.BeginEntry(fields, names[i], WithoutExtraBlocks(entry.localExtra, dropped),
                          WithoutExtraBlocks(entry.extra, dropped), entry.comment);
        for (uint64_t done = 0; done < fields.compressedSize;) {
            chunk.resize(size_t(std::min<uint64_t>(CopyChunk, fields.compressedSize - done)));
            input.ReadAt(entry.dataOffset + done, chunk);
            writer.AppendData(chunk);
            done += chunk.size();
        }
        writer.EndEntry(fields.method, fields.crc, fields.compressedSize, fields.uncompressedSize);
    }
}
