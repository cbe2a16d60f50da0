// One deflate stream decoded in chunks, each on its own thread, from block
// boundaries found ahead.
//
// The compressed stream is cut into chunks by byte offset. A chunk's decode
// searches forward bit by bit from its first byte for a plausible dynamic
// block header (not final, type 2, at most 286 and 30 codes, complete codes
// with an end-of-block code) and decodes from the first one whose whole
// block decodes, block after block, until a block ends at or past the next
// chunk's first byte. Bytes before the chunk are unknown, so it decodes into
// 16-bit symbols: a literal is itself, a byte copied from before the chunk
// is a marker, MarkerBase plus its place in the unknown window of WindowSize
// bytes before the chunk.
//
// Then, in stream order, the owner checks that each chunk begins exactly
// where the one before ended (a chunk that does not, from a false boundary
// or a true one the search passed over because its block is stored or
// fixed, is decoded again from there, DecodeChunkFrom), takes each chunk's
// window from the one before (NextWindow) and resolves its symbols into
// bytes (ResolveSymbols). The first chunk's window is the one the stream's
// own decoder holds before its first byte: a distance that reaches before
// the stream reads it, as the program's decoder reads its window as it
// stands.
//
// The blocks are refused where the program's decoder refuses them (too many
// codes, an incomplete or over-subscribed code, a repeat past the end, an
// invalid code, a stored length whose complement differs, a bit past the
// input). A decode that succeeds gives the program's bytes; one that fails
// says nothing of where the program's decoder would stop: its owner decodes
// that region with the program's decoder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "inflate/staging.h"

constexpr uint16_t MarkerBase = 256;

// A piece of the compressed stream in memory: its bytes from stream byte
// firstByte on, with at least StreamViewPadding bytes after the real ones
// (any value) so that a 64-bit load at any bit position before bitEnd
// stays in bounds. Positions are bits of the whole stream.
struct StreamView {
    const uint8_t* bytes = nullptr;  // stream byte firstByte
    size_t firstByte = 0;
    size_t bitEnd = 0;  // the first bit past the real bytes

    // At least 56 bits of input from stream bit pos on, first bit lowest.
    uint64_t Load(size_t pos) const {
        uint64_t word;
        std::memcpy(&word, bytes + ((pos >> 3) - firstByte), sizeof word);
        return word >> (pos & 7);
    }
};

constexpr size_t StreamViewPadding = 16;

// A chunk's symbols as they grow, up to a limit (a chunk whose output would
// pass it fails: a region that expands without measure is the program
// decoder's).
struct Symbols {
    std::unique_ptr<uint16_t[]> data;
    size_t size = 0;
    size_t capacity = 0;
    size_t limit = SIZE_MAX;

    // False when wanted passes the limit.
    bool Reserve(size_t wanted);
};

// One chunk's decode: where it began and ended (stream bit positions),
// whether its blocks decoded up to stopBit, whether the last was the final
// block.
struct ChunkDecode {
    size_t firstByte = 0;  // where the search begins
    size_t startBit = 0;
    size_t endBit = 0;
    bool decoded = false;
    bool final = false;
    size_t storedAt = 0;  // when found at a stored block: the byte of its LEN
    Symbols out;

    void Clear() {
        out.size = 0;
        startBit = endBit = storedAt = 0;
        decoded = final = false;
    }
};

// Decodes blocks from startBit until one ends at or past stopBit or the
// final block ends (decoded says whether every block decoded).
void DecodeChunkFrom(const StreamView& stream, size_t startBit, size_t stopBit, ChunkDecode& chunk);

// Searches from the chunk's first byte for the first bit where a block
// that is not the final one begins and decodes whole: a dynamic block, or
// a stored one of at least MinStoredLength bytes (found by its LEN and
// NLEN); then decodes on from there. Without one in the chunk's first
// SearchBytes (before stopBit) the chunk is left undecoded (the chain
// decodes it from where the one before ended), as it is once abandoned
// holds (looked at now and then; nullptr: never).
constexpr size_t SearchBytes = 256 << 10;
constexpr unsigned MinStoredLength = 1024;
void SearchAndDecode(const StreamView& stream, size_t stopBit, ChunkDecode& chunk,
                     const std::atomic<bool>* abandoned = nullptr);

// Whether a decode from stream bit bit gives the chunk's decode: it began
// there, or at a stored block that a decode from bit reads too (its three
// bits 000 there, and the byte boundary after them its LEN's).
bool BeginsAt(const StreamView& stream, const ChunkDecode& chunk, size_t bit);

// The table a chunk's symbols are resolved through: the 256 byte values,
// then the WindowSize bytes before the chunk, so that a symbol is its own
// index.
struct ResolveTable {
    uint8_t bytes[MarkerBase + WindowSize];

    // The table of a chunk whose window is window (WindowSize bytes).
    explicit ResolveTable(const uint8_t* window);
    const uint8_t* Window() const { return bytes + MarkerBase; }
};

// Resolves count symbols into bytes through table. into may be the symbols'
// own memory: each byte lands no later than the symbols it is read from.
void ResolveSymbols(const uint16_t* symbols, size_t count, const ResolveTable& table, uint8_t* into);

// The window after a chunk of symbols resolved through before: its last
// WindowSize bytes, preceded by what of before's window they leave.
void NextWindow(const ResolveTable& before, const Symbols& symbols, ResolveTable& after);
