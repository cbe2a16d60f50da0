// peimage: what the build does to the Windows stub after the linker.
//
//   peimage dos-stub IMAGE STUB
//     Puts the DOS program STUB (a complete MZ file, its e_lfanew still 0)
//     at the front of IMAGE in place of the linker's own. The PE headers
//     move to the first 8-byte boundary after it; they must still end
//     within SizeOfHeaders, where the first section begins, so nothing else
//     of the file moves. e_lfanew and the checksum are set anew, and the
//     COFF header's TimeDateStamp is SOURCE_DATE_EPOCH when that is set
//     (else it stays as the linker wrote it: 0, since the stub is linked
//     with --no-insert-timestamp), so that two builds of one commit give
//     the same bytes.
//
//   peimage check-record IMAGE
//     Checks the locator record: it lies in a section of initialised data,
//     within the bytes the file holds for it, and no base relocation
//     touches it (its values are loaded byte for byte as the file has
//     them). That it occurs once is check_locator.cmake's matter.
//
// Exit code 0 when done or sound, 1 with a message otherwise.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/little_endian.h"
#include "formats/locator_record.h"
#include "formats/locator_signature.h"
#include "formats/pe_layout.h"
#include "pe_image.h"

namespace {

int Refuse(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "peimage: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int SetDosStub(const std::string& imagePath, const std::string& stubPath) {
    std::vector<uint8_t> image, stub;
    if (!ReadFile(imagePath, image) || !ReadFile(stubPath, stub)) {
        return Refuse(imagePath, "cannot read the image or the stub");
    }
    PeImage pe;
    if (const std::string problem = ParsePeImage(image, pe); !problem.empty()) {
        return Refuse(imagePath, problem);
    }
    if (stub.size() < 0x40 || stub[0] != 'M' || stub[1] != 'Z') {
        return Refuse(stubPath, "not an MZ program");
    }
    const uint32_t newOffset = (static_cast<uint32_t>(stub.size()) + 7) & ~7u;
    if (newOffset + pe.headersLength > pe.sizeOfHeaders) {
        return Refuse(imagePath, "the DOS program leaves no room for the PE headers");
    }
    const std::vector<uint8_t> headers(image.begin() + pe.headersOffset,
                                       image.begin() + pe.headersOffset + pe.headersLength);
    const uint32_t oldEnd = pe.headersOffset + pe.headersLength;
    std::fill(image.begin(), image.begin() + std::max(oldEnd, newOffset + pe.headersLength), 0);
    std::copy(stub.begin(), stub.end(), image.begin());
    std::copy(headers.begin(), headers.end(), image.begin() + newOffset);
    Put32(image.data() + 0x3C, newOffset);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end;
        const unsigned long long seconds = std::strtoull(epoch, &end, 10);
        if (*end != '\0' || seconds > 0xFFFFFFFF) {
            return Refuse(imagePath, "SOURCE_DATE_EPOCH is not a time that fits the PE header");
        }
        Put32(image.data() + newOffset + 4 + 4, static_cast<uint32_t>(seconds));
    }

    if (const std::string problem = ParsePeImage(image, pe); !problem.empty()) {
        return Refuse(imagePath, "after the move: " + problem);
    }
    PeChecksum checksum(pe.checksumOffset);
    checksum.Add(image.data(), image.size());
    Put32(image.data() + pe.checksumOffset, checksum.Value());
    return WriteFile(imagePath, image) ? 0 : Refuse(imagePath, "cannot write the image");
}

int CheckRecord(const std::string& imagePath) {
    std::vector<uint8_t> image;
    if (!ReadFile(imagePath, image)) {
        return Refuse(imagePath, "cannot read the image");
    }
    PeImage pe;
    if (const std::string problem = ParsePeImage(image, pe); !problem.empty()) {
        return Refuse(imagePath, problem);
    }
    const auto at = std::search(image.begin(), image.end(), std::begin(LocatorSignature), std::end(LocatorSignature));
    if (at == image.end()) {
        return Refuse(imagePath, "no locator record");
    }
    const auto offset = static_cast<uint32_t>(at - image.begin());
    for (const PeSection& section : pe.sections) {
        if (offset < section.rawOffset || offset - section.rawOffset >= section.rawSize) {
            continue;
        }
        const uint32_t within = offset - section.rawOffset;
        if ((section.characteristics & SectionInitialisedData) == 0) {
            return Refuse(imagePath, "the locator record lies in " + section.name + ", not in initialised data");
        }
        const uint32_t loaded = section.virtualSize != 0 ? std::min(section.virtualSize, section.rawSize)
                                                         : section.rawSize;
        if (within + sizeof(LocatorRecord) > loaded) {
            return Refuse(imagePath, "the locator record runs past the data of " + section.name);
        }
        if (RelocationTouches(image, pe, section.virtualAddress + within, sizeof(LocatorRecord))) {
            return Refuse(imagePath, "a base relocation touches the locator record");
        }
        return 0;
    }
    return Refuse(imagePath, "the locator record lies in no section");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "dos-stub") == 0) {
        return SetDosStub(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "check-record") == 0) {
        return CheckRecord(argv[2]);
    }
    std::fprintf(stderr, "usage: peimage dos-stub IMAGE STUB | peimage check-record IMAGE\n");
    return 1;
}
