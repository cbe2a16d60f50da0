// Huffman decoding tables: the builder and the release.
//
// A table is a chain of blocks, one LocalAlloc each. A block of index
// width b holds 2^b + 1 entries: first the link slot, whose `table` is the
// next block of the chain (the next table) or none, then the 2^b entries
// of the table itself. A table is referred to by its first entry, the one
// after the link slot. The first block of a chain is the root table.
//
// Reading a table: take the low L bits of the input (L = the root's lookup
// bits) as an index into the root. While the entry is a link, drop its
// bitLength bits and index its subtable with the low op - 16 bits. Then
// drop the entry's bitLength bits and act on op and value. Input bits come
// least significant first while Huffman codes are defined most significant
// bit first, so every code is laid out in the tables bit-reversed.
#pragma once

#include <cstdint>

#include "inflate/inflate_stop.h"

// One decoding table entry.
//
//   op         0..14  a length or distance base; op extra bits follow the code
//              15     OpEndOfBlock (literal/length tables only)
//              16     OpLiteral: value is a literal byte (or, in a code-length
//                     table, a code-length symbol)
//              17..32 a link: `table` is a subtable indexed by op - 16 bits
//              99     OpInvalid: no value has this code
//   bitLength  the input bits this entry accounts for at its level: the
//              code's length less the bits of the levels above; for a link,
//              the index width of the table that holds it
//   value      the literal or symbol, 256 for the end of block, or the base;
//              not meaningful in an invalid entry or a link
//   table      a link's subtable; in a link slot, the next table of the chain
struct HuffmanEntry {
    uint8_t op;
    uint8_t bitLength;
    uint16_t value;
    HuffmanEntry* table;
};

constexpr uint8_t OpEndOfBlock = 15;
constexpr uint8_t OpLiteral = 16;
constexpr uint8_t OpInvalid = 99;

// Thrown by a build whose table allocation failed, once the build has
// released what it held. The decoder lets it pass (its block's tables
// released on the way); the program reports it as "not enough memory"
// (InflateOrReport, archive/program_decoder.h), a decoder of its own
// thread however its owner sees fit.
struct TableAllocationFailed {};

enum BuildResult : uint16_t {
    BuildOk = 0,
    BuildIncomplete = 1,      // patterns left free; the table is built all the same
    BuildOversubscribed = 2,  // more codes than patterns; nothing allocated
};

// Told of the codes as a build lays them out, so that another lookup
// structure can be made in the same pass: Begin with the longest code
// length (0 when no value has a code), then Code for every code in
// canonical order (by length, then by value; the dummy codes of free
// patterns last, with an invalid entry), with its bits as the input
// delivers them (its first bit at bit 0), its length and its entry (whose
// bitLength counts from its table's level), then End. A build that fails
// before its layout (over-subscribed) tells nothing; one that gives up
// during it (a root too wide for one block) does not call End.
class CodeListener {
public:
    virtual void Begin(unsigned maxLength) = 0;
    virtual void Code(unsigned code, unsigned length, const HuffmanEntry& entry) = 0;
    virtual void End() = 0;

protected:
    ~CodeListener() = default;
};

// Builds the decoding table for codeCount code lengths (0 = no code).
// Values below simpleCount stand for themselves (op 16 below 256, op 15 from
// 256 on); the others take their base and extra bits from baseList and
// extraList at value - simpleCount. lookupBits is the root width wanted and
// comes back clamped to the shortest and longest code present (0 and table
// none when no value has a code). A failed allocation releases what this
// build holds and throws TableAllocationFailed.
// A set refused records its reason in stop (REFUSE_INPUT). listener, when
// given, is told of every code laid out.
BuildResult BuildHuffmanTable(const uint16_t* lengths, uint16_t codeCount, uint16_t simpleCount,
                           const uint16_t* baseList, const uint16_t* extraList,
                           HuffmanEntry*& table, uint16_t& lookupBits, InflateStop& stop,
                           CodeListener* listener = nullptr);

// Releases every block of the chain that begins with table; none is allowed.
void FreeHuffmanTable(HuffmanEntry* table);

// The image of a built table: its blocks in the order they were allocated
// (the chain's order), each with its index width and entries, and its
// links, each given as the place that holds it and the number of the block
// it leads to; with the build's result. A table built again from an image
// is the table built from the same lengths: the same blocks, allocated in
// the same order and sizes, with the same entries.
constexpr int ImageBlocks = 128;
constexpr int ImageEntries = 1024;
struct TableImage {
    struct Link {
        uint8_t block;   // the block that holds the link
        uint8_t target;  // the block it leads to
        uint16_t index;  // its index in the holding block's table
    };
    uint16_t blockCount;       // 0: no image
    uint16_t lookupBits;       // as the build returned it
    BuildResult result;        // the build's result
    uint16_t linkCount;
    uint8_t blockBits[ImageBlocks];
    HuffmanEntry entries[ImageEntries];  // the blocks' entries one after the other
    Link links[ImageBlocks];             // every block but the root has one link
};

// Takes the image of table, built with the result and lookupBits given;
// leaves the image empty when the table does not fit one.
void SaveTableImage(const HuffmanEntry* table, uint16_t lookupBits, BuildResult result, TableImage& image);

// Builds the table of an image, allocating as BuildHuffmanTable does, and
// returns the result of the image's build. A failed allocation releases
// what this build holds and throws TableAllocationFailed.
BuildResult BuildFromImage(const TableImage& image, HuffmanEntry*& table, uint16_t& lookupBits);
