#include "parallel/entry_plan.h"

#include <cstring>

#include "formats/dos_path.h"
#include "formats/little_endian.h"
#include "state/extractor_state.h"

namespace {

// The planner reads the records through a cache of this size: headers lie
// close together where entries are small.
constexpr uint32_t CacheSize = 64 * 1024;

// The walk's offsets are the own file's 32-bit positions.
constexpr uint64_t LastOffset = 0xFFFFFFFF;

}  // namespace

EntryPlanner::EntryPlanner(PositionalReader& reader) : reader_(reader), cache_(CacheSize) {}

void EntryPlanner::Restart(uint32_t offset) {
    next_ = offset;
    ended_ = false;
}

// Reads size bytes at offset, from the cache when it holds them all.
bool EntryPlanner::Read(uint64_t offset, void* into, uint32_t size) {
    if (offset < cacheAt_ || offset + size > cacheAt_ + cached_) {
        if (size > CacheSize) {
            return false;
        }
        const int32_t got = reader_.ReadAt(offset, cache_.data(), CacheSize);
        cacheAt_ = offset;
        cached_ = got < 0 ? 0 : static_cast<uint32_t>(got);
        if (cached_ < size) {
            return false;
        }
    }
    std::memcpy(into, cache_.data() + (offset - cacheAt_), size);
    return true;
}

bool EntryPlanner::Next(PlannedEntry& entry) {
    while (!ended_) {
        uint8_t signature[SignatureSize];
        ZipLocalHeader header;
        if (next_ + LocalHeaderSize > LastOffset || !Read(next_, signature, sizeof signature) ||
            Get32(signature) != LocalHeaderSignature || !Read(next_ + SignatureSize, &header, sizeof header)) {
            ended_ = true;
            return false;
        }
        const uint16_t nameLength = header.nameLength;
        const uint64_t dataOffset = next_ + LocalHeaderSize + nameLength + header.extraLength;
        char last = 0;
        if (nameLength > 0 && !Read(next_ + LocalHeaderSize + nameLength - 1, &last, 1)) {
            ended_ = true;
            return false;
        }
        const uint64_t headerOffset = next_;
        if (nameLength > 0 && IsSeparator(last)) {
            next_ = dataOffset;  // a folder entry: its record ends after its extra field
            continue;
        }
        const uint64_t dataEnd = dataOffset + header.compressedSize;
        next_ = dataEnd + ((header.flags & FlagDataDescriptor) != 0 ? DataDescriptorSize : 0);
        if (dataEnd > LastOffset) {
            ended_ = true;
            return false;
        }
        const uint16_t method = header.method;
        if (nameLength < PathBufferSize && (method == MethodStored || method == MethodDeflated)) {
            entry.headerOffset = static_cast<uint32_t>(headerOffset);
            entry.dataOffset = static_cast<uint32_t>(dataOffset);
            entry.header = header;
            return true;
        }
    }
    return false;
}
