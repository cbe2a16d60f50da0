// The parts of a PE image (a Windows executable) that the build changes or
// checks: the DOS header's pointer to the PE headers, the headers' extent,
// the section table, the checksum and the base relocations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;  // PointerToRawData
    uint32_t rawSize = 0;    // SizeOfRawData
    uint32_t characteristics = 0;
};

struct PeImage {
    uint32_t headersOffset = 0;   // e_lfanew: "PE\0\0", then the COFF header
    uint32_t headersLength = 0;   // signature, COFF and optional headers, section table
    uint32_t sizeOfHeaders = 0;   // the optional header's SizeOfHeaders
    uint32_t checksumOffset = 0;  // file offset of the optional header's CheckSum
    uint32_t relocationRva = 0;   // the base relocation directory
    uint32_t relocationSize = 0;
    std::vector<PeSection> sections;
};

constexpr uint32_t SectionInitialisedData = 0x00000040;  // IMAGE_SCN_CNT_INITIALIZED_DATA

// Reads the layout of image; an empty string, or what is wrong with it.
std::string ParsePeImage(const std::vector<uint8_t>& image, PeImage& pe);

// Whether any base relocation of the image patches a byte of the range of
// relative virtual addresses [rva, rva + length).
bool RelocationTouches(const std::vector<uint8_t>& image, const PeImage& pe, uint32_t rva, uint32_t length);
