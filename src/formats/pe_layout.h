// The PE image (a Windows executable) as far as signing concerns it.
//
// An Authenticode signature hashes the whole file except three things: the
// optional header's CheckSum, the certificate-table entry of the data
// directories (the fifth, whose "RVA" is a file offset), and the
// certificate table itself, which lies at the end of the file. Signing
// writes exactly those. The stub's header check and the build step leave
// the same two header fields out of the header CRC-32, so a self-extractor
// still checks out once it is signed; the certificate table comes after the
// archive, where appended bytes are never read.
//
// The CheckSum is the 16-bit sum of the file's little-endian words (a last
// odd byte counts as a word of its own), every carry folded back in, the
// CheckSum field itself counted as zero, plus the file's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/little_endian.h"

constexpr size_t PeCertificateDirectory = 4;  // index of the certificate table among the data directories

// Where the fields that signing writes lie in the file.
struct PeSigningFields {
    size_t checksumOffset = 0;     // the optional header's CheckSum, 4 bytes
    size_t certificateOffset = 0;  // the certificate table's entry (offset, size), 8 bytes; 0 when the image has none
};

// Finds the signing fields in the first `length` bytes of a file: true when
// they hold an MZ header whose e_lfanew points at "PE\0\0" and a whole
// optional header of either kind (PE32, PE32+), false for anything else (an
// ELF stub, a damaged header). Only the bytes given are read.
inline bool FindPeSigningFields(const uint8_t* bytes, size_t length, PeSigningFields& fields) {
    constexpr size_t CoffLength = 20;
    if (length < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
        return false;
    }
    const size_t pe = Get32(bytes + 0x3C);
    if (pe > length || length - pe < 4 + CoffLength || Get32(bytes + pe) != 0x00004550) {
        return false;
    }
    const size_t optional = pe + 4 + CoffLength;
    const size_t optionalLength = Get16(bytes + pe + 4 + 16);
    if (optionalLength > length - optional || optionalLength < 2) {
        return false;
    }
    const uint16_t magic = Get16(bytes + optional);
    const size_t fixedLength = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (fixedLength == 0 || optionalLength < fixedLength) {
        return false;
    }
    fields.checksumOffset = optional + 64;
    const size_t directoryCount = Get32(bytes + optional + fixedLength - 4);
    const size_t entry = optional + fixedLength + PeCertificateDirectory * 8;
    fields.certificateOffset =
        directoryCount > PeCertificateDirectory && entry + 8 <= optional + optionalLength ? entry : 0;
    return true;
}

// The CheckSum's running sum over a file given in pieces, front to back;
// every piece but the last must have an even length.
class PeChecksum {
  public:
    explicit PeChecksum(size_t checksumOffset) : checksumOffset_(checksumOffset) {}

    void Add(const uint8_t* bytes, size_t count) {
        uint64_t sum = sum_;
        for (size_t i = 0; i < count; i += 2) {
            const uint64_t at = length_ + i;
            if (at >= checksumOffset_ && at < checksumOffset_ + 4) {
                continue;
            }
            sum += bytes[i] | (i + 1 < count ? bytes[i + 1] << 8 : 0);
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        sum_ = sum;
        length_ += count;
    }

    uint32_t Value() const {
        return static_cast<uint32_t>(((sum_ & 0xFFFF) + (sum_ >> 16)) + length_);
    }

  private:
    size_t checksumOffset_;
    uint64_t sum_ = 0;
    uint64_t length_ = 0;
};
