#include "zip_rewrite.h"

#include "byte_order.h"
#include "platform/charsets.h"
#include "refusal.h"

namespace {

std::string Text(Bytes bytes) {
    return std::string(bytes.begin(), bytes.end());
}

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
    if (entry.method != 0 && entry.method != 8) {
        std::string name = MethodName(entry.method);
        return "uses compression method " + std::to_string(entry.method) + (name.empty() ? "" : " (" + name + ")") +
               "; only stored (0) and deflated (8) entries can be unzipped";
    }
    const std::optional<std::string> utf8 = Utf8Name(entry);
    if (utf8 && !Utf8FitsOem(*utf8)) {
        return "has a name with characters that the DOS character set lacks";
    }
    if (IsFolderName(entry.name) && entry.uncompressedSize != 0) {
        return "is a folder entry with data";
    }
    return "";
}

// The name as the stub reads it: in the DOS set. A Unicode path block
// that stays behind no longer matches the new name, so other tools read the
// name as the DOS-set name it now is.
std::string StubName(const ZipEntry& entry) {
    const std::optional<std::string> utf8 = Utf8Name(entry);
    return utf8 ? Utf8ToOem(*utf8) : Text(entry.name);
}

// The entry as the stub reads it: no data descriptor, and no UTF-8 flag,
// since StubName gives the name in the DOS set. A folder entry carries no data: the stub expects the next record
// right after its extra field, so the empty deflate stream that some tools
// store for a folder becomes an empty stored entry.
ZipEntry StubEntry(const ZipEntry& original) {
    ZipEntry entry = original;
    entry.flags &= ~(FlagDataDescriptor | FlagUtf8Name);
    entry.localFlags &= ~(FlagDataDescriptor | FlagUtf8Name);
    if (IsFolderName(entry.name) && entry.compressedSize != 0) {
        entry.method = 0;
        entry.crc = 0;
        entry.compressedSize = 0;
        entry.data = {};
    }
    return entry;
}

// The run of fields that local and central headers share: method, time,
// date, CRC-32, both sizes, the lengths of the name and the extra field.
void AppendSharedFields(std::vector<uint8_t>& out, const ZipEntry& entry, uint16_t time, uint16_t date,
                        size_t nameLength, size_t extraLength) {
    Append16(out, entry.method);
    Append16(out, time);
    Append16(out, date);
    Append32(out, entry.crc);
    Append32(out, entry.compressedSize);
    Append32(out, entry.uncompressedSize);
    Append16(out, uint16_t(nameLength));
    Append16(out, uint16_t(extraLength));
}

void AppendLocalHeader(std::vector<uint8_t>& out, const ZipEntry& entry, const std::string& name) {
    Append32(out, 0x04034B50);
    Append16(out, entry.localVersionNeeded);
    Append16(out, entry.localFlags);
    AppendSharedFields(out, entry, entry.localTime, entry.localDate, name.size(), entry.localExtra.size());
    AppendBytes(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    AppendBytes(out, entry.localExtra.data(), entry.localExtra.size());
    AppendBytes(out, entry.data.data(), entry.data.size());
}

void AppendCentralHeader(std::vector<uint8_t>& out, const ZipEntry& entry, const std::string& name,
                         uint32_t localOffset) {
    Append32(out, 0x02014B50);
    Append16(out, entry.versionMadeBy);
    Append16(out, entry.versionNeeded);
    Append16(out, entry.flags);
    AppendSharedFields(out, entry, entry.time, entry.date, name.size(), entry.extra.size());
    Append16(out, uint16_t(entry.comment.size()));
    Append16(out, 0);  // disk number start
    Append16(out, entry.internalAttributes);
    Append32(out, entry.externalAttributes);
    Append32(out, localOffset);
    AppendBytes(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    AppendBytes(out, entry.extra.data(), entry.extra.size());
    AppendBytes(out, entry.comment.data(), entry.comment.size());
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

RewrittenArchive RewriteForStub(const ZipDirectory& directory, uint32_t start, const std::string& what) {
    RewrittenArchive archive;
    std::vector<uint8_t>& out = archive.bytes;
    std::vector<std::string> names;
    std::vector<uint64_t> localOffsets;
    std::vector<ZipEntry> entries;
    for (const ZipEntry& original : directory.entries) {
        entries.push_back(StubEntry(original));
        names.push_back(StubName(original));
        localOffsets.push_back(uint64_t(start) + out.size());
        AppendLocalHeader(out, entries.back(), names.back());
    }
    uint64_t centralOffset = uint64_t(start) + out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        AppendCentralHeader(out, entries[i], names[i], uint32_t(localOffsets[i]));
    }
    uint64_t centralSize = uint64_t(start) + out.size() - centralOffset;
    uint64_t endOffset = uint64_t(start) + out.size();
    if (endOffset + 22 + directory.comment.size() > 0xFFFFFFFF) {
        throw Refusal(what + ": the self-extractor would exceed 4 GiB, which needs Zip64");
    }
    archive.endRecordOffset = uint32_t(out.size());
    uint16_t count = uint16_t(directory.entries.size());
    Append32(out, 0x06054B50);
    Append16(out, 0);  // number of this disk
    Append16(out, 0);  // disk where the central directory starts
    Append16(out, count);
    Append16(out, count);
    Append32(out, uint32_t(centralSize));
    Append32(out, uint32_t(centralOffset));
    Append16(out, uint16_t(directory.comment.size()));
    AppendBytes(out, directory.comment.data(), directory.comment.size());
    return archive;
}
