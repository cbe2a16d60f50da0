// A small writer of deflate streams for hand-made test cases: bits least
// significant first, Huffman codes most significant first, the canonical
// codes of RFC 1951 worked out from code lengths, and the fixed and dynamic
// block headers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BitWriter {
public:
    // A field of count bits, least significant bit first.
    BitWriter& Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            Bit((value >> i) & 1);
        }
        return *this;
    }
    // A Huffman code: its most significant bit first.
    BitWriter& Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bit((code >> i) & 1);
        }
        return *this;
    }
    BitWriter& Align() {
        while (used_ != 0) {
            Bit(0);
        }
        return *this;
    }
    BitWriter& Byte(uint8_t byte) { return Bits(byte, 8); }
    std::vector<uint8_t> Finish() {
        Align();
        return bytes_;
    }

private:
    void Bit(uint32_t bit) {
        if (used_ == 0) {
            bytes_.push_back(0);
        }
        bytes_.back() = static_cast<uint8_t>(bytes_.back() | bit << used_);
        used_ = (used_ + 1) % 8;
    }
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// The canonical codes for a list of code lengths (RFC 1951, 3.2.2).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    int counts[16] = {};
    for (int length : lengths) {
        ++counts[length];
    }
    counts[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + counts[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t v = 0; v < lengths.size(); ++v) {
        if (lengths[v] != 0) {
            codes[v] = next[lengths[v]]++;
        }
    }
    return codes;
}

// The fixed literal/length code and the fixed distance code.
inline void FixedLiteral(BitWriter& w, int symbol) {
    if (symbol < 144) {
        w.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        w.Code(symbol - 256, 7);
    } else {
        w.Code(0xC0 + symbol - 280, 8);
    }
}

inline void FixedDistance(BitWriter& w, int code) {
    w.Code(static_cast<uint32_t>(code), 5);
}

// A dynamic block's header: the code-length code's lengths and the coded
// sequence of code lengths, as (code-length symbol, extra bits) pairs.
struct DynamicHeader {
    int literalCount = 257;   // HLIT + 257
    int distanceCount = 1;    // HDIST + 1
    int codeLengthCount = 19; // HCLEN + 4
    std::vector<int> codeLengthLengths;
    std::vector<std::pair<int, int>> sequence;
};

// A complete code-length code that can code every symbol: 0 to 15 in 5
// bits, 16 and 17 in 3, 18 in 2.
inline std::vector<int> AnyCodeLengthCode() {
    std::vector<int> lengths(19, 5);
    lengths[16] = 3;
    lengths[17] = 3;
    lengths[18] = 2;
    return lengths;
}

// The header for literal/length and distance lengths, each length coded as
// itself.
inline DynamicHeader PlainHeader(const std::vector<int>& literal, const std::vector<int>& distance) {
    DynamicHeader header;
    header.literalCount = static_cast<int>(literal.size());
    header.distanceCount = static_cast<int>(distance.size());
    header.codeLengthLengths = AnyCodeLengthCode();
    for (int length : literal) {
        header.sequence.push_back({length, 0});
    }
    for (int length : distance) {
        header.sequence.push_back({length, 0});
    }
    return header;
}

inline void WriteDynamicHeader(BitWriter& w, bool final, const DynamicHeader& header) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Bits(final, 1).Bits(2, 2);
    w.Bits(header.literalCount - 257, 5).Bits(header.distanceCount - 1, 5);
    w.Bits(header.codeLengthCount - 4, 4);
    for (int j = 0; j < header.codeLengthCount; ++j) {
        w.Bits(header.codeLengthLengths[order[j]], 3);
    }
    const std::vector<uint32_t> codes = CanonicalCodes(header.codeLengthLengths);
    for (const auto& [symbol, extra] : header.sequence) {
        w.Code(codes[symbol], header.codeLengthLengths[symbol]);
        if (symbol == 16) {
            w.Bits(extra, 2);
        } else if (symbol == 17) {
            w.Bits(extra, 3);
        } else if (symbol == 18) {
            w.Bits(extra, 7);
        }
    }
}
