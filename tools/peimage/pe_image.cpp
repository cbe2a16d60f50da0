#include "pe_image.h"

#include "formats/little_endian.h"

namespace {

constexpr uint32_t CoffHeaderLength = 20;
constexpr uint32_t SectionHeaderLength = 40;
constexpr uint16_t MagicPe32 = 0x10B;
constexpr uint16_t MagicPe32Plus = 0x20B;

// The file offset of a relative virtual address, or false when no
// section's raw data hold it.
bool FileOffsetOf(const PeImage& pe, uint32_t rva, uint32_t& offset) {
    for (const PeSection& section : pe.sections) {
        // The first test keeps the subtraction from wrapping, and comparing the difference avoids
        // a sum that could overflow. With virtualAddress 0x1000, rawSize 0x200 and rawOffset
        // 0x400, RVA 0x1010 gives offset 0x410, while 0x1200 is outside.
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
            offset = section.rawOffset + (rva - section.virtualAddress);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ParsePeImage(const std::vector<uint8_t>& image, PeImage& pe) {
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') {
        return "no DOS header";
    }
    pe.headersOffset = Get32(image.data() + 0x3C);
    const uint64_t coff = uint64_t{pe.headersOffset} + 4;
    // The length test must stay first, as it also covers the four signature bytes read after it.
    if (coff + CoffHeaderLength > image.size() || Get32(image.data() + pe.headersOffset) != 0x00004550) {
        return "no PE signature where the DOS header points";
    }
    const uint16_t sectionCount = Get16(image.data() + coff + 2);
    const uint16_t optionalLength = Get16(image.data() + coff + 16);
    const uint64_t optional = coff + CoffHeaderLength;
    const uint64_t table = optional + optionalLength;
    if (optionalLength < 96 || table + uint64_t{sectionCount} * SectionHeaderLength > image.size()) {
        return "the PE headers are cut short";
    }
    const uint16_t magic = Get16(image.data() + optional);
    if (magic != MagicPe32 && magic != MagicPe32Plus) {
        return "an optional header of unknown kind";
    }
    // Runs from the signature to the end of the section table: an optional header of 224 bytes and
    // 3 sections give 4 + 20 + 224 + 120 = 368.
    pe.headersLength = static_cast<uint32_t>(table - pe.headersOffset + uint64_t{sectionCount} * SectionHeaderLength);
    pe.sizeOfHeaders = Get32(image.data() + optional + 60);
    pe.checksumOffset = static_cast<uint32_t>(optional + 64);
    // The data directories follow the fixed part (96 bytes in PE32, 112 in
    // PE32+); the base relocations are the sixth.
    const uint64_t directories = optional + (magic == MagicPe32Plus ? 112 : 96);
    const uint32_t directoryCount = Get32(image.data() + directories - 4);
    // Without a sixth entry both fields stay as they were, zero in a fresh PeImage, which
    // RelocationTouches takes as no relocations.
    if (directoryCount > 5 && directories + 6 * 8 <= table) {
        pe.relocationRva = Get32(image.data() + directories + 5 * 8);
        pe.relocationSize = Get32(image.data() + directories + 5 * 8 + 4);
    }
    // SetDosStub parses twice into the same PeImage, so the old sections must go first.
    pe.sections.clear();
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t* at = image.data() + table + uint64_t{i} * SectionHeaderLength;
        PeSection section;
        section.name.assign(reinterpret_cast<const char*>(at), 8);
        // A name of full length has no NUL, so all 8 bytes are kept; a shorter one is cut at its
        // first NUL.
        section.name.resize(section.name.find('\0') == std::string::npos ? 8 : section.name.find('\0'));
        section.virtualSize = Get32(at + 8);
        section.virtualAddress = Get32(at + 12);
        section.rawSize = Get32(at + 16);
        section.rawOffset = Get32(at + 20);
        section.characteristics = Get32(at + 36);
        pe.sections.push_back(section);
    }
    return "";
}

// The relocation directory is a run of blocks: a page's RVA, the block's
// length, then 16-bit entries (type in the top 4 bits, offset in the
// page). Type 0 pads a block; type 10 (DIR64) patches 8 bytes, type 3
// (HIGHLOW) 4 bytes.
bool RelocationTouches(const std::vector<uint8_t>& image, const PeImage& pe, uint32_t rva, uint32_t length) {
    uint32_t block;
    if (pe.relocationSize == 0 || !FileOffsetOf(pe, pe.relocationRva, block)) {
        return false;
    }
    const uint64_t end = uint64_t{block} + pe.relocationSize;
    while (block + 8 <= end && block + 8 <= image.size()) {
        const uint32_t page = Get32(image.data() + block);
        const uint32_t blockLength = Get32(image.data() + block + 4);
        // A length below the 8-byte block header ends the walk; a zero would never advance it.
        if (blockLength < 8) {
            break;
        }
        for (uint32_t entry = block + 8; entry + 2 <= block + blockLength && entry + 2 <= image.size(); entry += 2) {
            const uint16_t value = Get16(image.data() + entry);
            const uint32_t type = value >> 12;
            const uint32_t width = type == 10 ? 8 : type == 3 ? 4 : type == 0 ? 0 : 2;
            const uint64_t patched = uint64_t{page} + (value & 0x0FFF);
            // Two half-open ranges overlap. On page 0x2000 the entry 0xAFFA patches 0x2FFA to
            // 0x3001 and so touches a range starting at 0x3000; 0xAFF8 ends just before it.
            if (width != 0 && patched < uint64_t{rva} + length && patched + width > rva) {
                return true;
            }
        }
        block += blockLength;
    }
    return false;
}
