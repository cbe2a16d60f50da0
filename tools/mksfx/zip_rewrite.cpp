#include "zip_rewrite.h"

#include <sys/stat.h>

#include <algorithm>

#include "extra_field.h"
#include "formats/zip_records.h"
#include "messages.h"
#include "platform/shown_text.h"
#include "progress.h"

namespace {

constexpr size_t CopyChunk = 1 << 20;
constexpr uint16_t VersionDeflate = 20;  // what an entry needs without its Zip64 fields

// Extra records that do not go into the self-extractor: the Zip64 sizes,
// which it never needs, and the Unicode path, which the writer adds anew
// where the name needs one.
constexpr uint16_t NotKept[] = {Zip64ExtraId, UnicodePathExtraId};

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

struct StubProblem {
    const char* kind;  // what such entries are, in the plural
    std::string text;  // "" when there is none
};

// What keeps the stub from unzipping the entry.
StubProblem ProblemOf(const ZipEntry& entry) {
    if ((entry.flags | entry.localFlags) & FlagEncrypted) {
        return {"encrypted entries", "is encrypted"};
    }
    if (entry.method != MethodStored && entry.method != MethodDeflated) {
        std::string name = MethodName(entry.method);
        return {"entries of other compression methods",
                "uses compression method " + std::to_string(entry.method) + (name.empty() ? "" : " (" + name + ")") +
                    "; only stored (0) and deflated (8) entries can be unzipped"};
    }
    if (IsFolderName(entry.name) && entry.uncompressedSize != 0) {
        return {"folder entries with data", "is a folder entry with data"};
    }
    return {"", ""};
}

// Whether the entry is a symbolic link: made on Unix, with the link's file
// type in the mode that the high 16 bits of its attributes hold.
bool IsLink(const ZipEntry& entry) {
    return (entry.versionMadeBy >> 8) == MadeOnUnix && S_ISLNK(entry.externalAttributes >> 16);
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
    EntryProblems problems;
    for (const ZipEntry& entry : directory.entries) {
        const StubProblem problem = ProblemOf(entry);
        if (!problem.text.empty()) {
            problems.Add(problem.kind, Quoted(DisplayName(entry)) + " " + problem.text);
        } else if (IsLink(entry)) {
            Warn(Quoted(DisplayName(entry)) + " is a symbolic link: the self-extractor makes no links, so it will "
                 "come out as a small file that holds the link's target");
        }
    }
    problems.RefuseIfAny(what);
}

std::vector<NameSource> EntryNames(const ZipDirectory& directory, bool guessUtf8) {
    const bool someFlagged = std::any_of(directory.entries.begin(), directory.entries.end(),
                                         [](const ZipEntry& entry) { return (entry.flags & FlagUtf8Name) != 0; });
    std::vector<NameSource> names;
    names.reserve(directory.entries.size());
    size_t guessed = 0;
    for (const ZipEntry& entry : directory.entries) {
        // A folder entry beside flagged files is read as they are: some
        // tools flag a file's name but not its folder's.
        const bool folderOfFlagged = IsFolderName(entry.name) && someFlagged;
        NameReading reading;
        std::optional<std::string> utf8 = Utf8Name(entry, guessUtf8 || folderOfFlagged, &reading);
        guessed += reading == NameReading::Guessed && !folderOfFlagged;
        names.push_back({std::string(entry.name.begin(), entry.name.end()), std::move(utf8), IsFolderName(entry.name)});
    }
    if (guessed != 0) {
        Note(std::to_string(guessed) + (guessed == 1 ? " entry has a name" : " entries have names") +
             " without the UTF-8 flag that " + (guessed == 1 ? "is" : "are") +
             " well-formed UTF-8, read as UTF-8 (--names cp437 reads such names in the DOS set)");
    }
    return names;
}

void RewriteForStub(const ZipDirectory& directory, const std::vector<std::string>& names, const InputFile& input,
                    ZipWriter& writer) {
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < directory.entries.size(); ++i) {
        const ZipEntry& entry = directory.entries[i];
        const EntryFields fields = StubFields(entry);
        const ExtraField local = ParseExtraField(entry.localExtra);
        const ExtraField central = ParseExtraField(entry.extra);
        if (local.strayBytes + central.strayBytes != 0) {
            Note(Quoted(DisplayName(entry)) + " has an extra field that ends in bytes which form no whole record: " +
                 "they are left out");
        }
        writer.BeginEntry(fields, names[i], RebuiltExtraField(local, NotKept), RebuiltExtraField(central, NotKept),
                          entry.comment);
        for (uint64_t done = 0; done < fields.compressedSize;) {
            chunk.resize(size_t(std::min<uint64_t>(CopyChunk, fields.compressedSize - done)));
            input.ReadAt(entry.dataOffset + done, chunk);
            writer.AppendData(chunk);
            CountRead(chunk.size());
            done += chunk.size();
        }
        writer.EndEntry(fields.method, fields.crc, fields.compressedSize, fields.uncompressedSize);
    }
}
