#include "inflate/symbols_fast.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SFX_FAST_BMI2 1
#endif

#include "inflate/cpu_features.h"
#include "inflate/decoder.h"
#include "inflate/inflate_stop.h"
#include "inflate/staging.h"

namespace {

// The fast path stops where the longest match and its slack (CopySlack)
// would pass the window block.
constexpr uint32_t FastWindowLimit = WindowBufferSize - 258 - CopySlack;

// Each turn of the fast loop fills the bit buffer once, eight bytes read
// from the staged chunk.
constexpr ptrdiff_t FastInputMargin = 8;

// The free run stops fewer than FastInputMargin bytes from the chunk's end
// and hands back up to seven whole bytes: the last TailBytes or fewer are
// decoded from a copy followed by zeros, which the Tail run's fills read
// up to 15 bytes past the copied bytes.
constexpr uint16_t TailBytes = 2 * FastInputMargin;
constexpr size_t TailCopySize = TailBytes + 2 * FastInputMargin;

inline uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// Copies one piece of Width bytes.
template <int Width>
inline void CopyPiece(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, Width);
}

// Copies the n bytes up to end, n > Width, in pieces of Width bytes, the
// last one ending exactly at end.
template <int Width>
inline void CopyRun(uint8_t* to, const uint8_t* from, uint8_t* end) {
    const ptrdiff_t behind = to - from;
    do {
        CopyPiece<Width>(to, from);
        to += Width;
        from += Width;
    } while (to + Width < end);
    CopyPiece<Width>(end - Width, end - Width - behind);
}

// Copies pieces of Width bytes from to up to at least end (so up to
// Width - 1 bytes past it). Right when the source lies at least Width
// bytes behind: every piece reads only bytes already final.
template <int Width>
inline void CopyOver(uint8_t* to, const uint8_t* from, const uint8_t* end) {
    do {
        CopyPiece<Width>(to, from);
        to += Width;
        from += Width;
    } while (to < end);
}

// Copies from to up to end as four 16-byte pieces whatever the length, then
// on in pieces past 64 bytes: up to CopySlack bytes past end change. Right
// when the source lies at least 16 bytes behind or in another block.
inline void CopyFourPieces(uint8_t* to, const uint8_t* from, const uint8_t* end) {
    CopyPiece<16>(to, from);
    CopyPiece<16>(to + 16, from + 16);
    CopyPiece<16>(to + 32, from + 32);
    CopyPiece<16>(to + 48, from + 48);
    if (end > to + 64) {
        CopyOver<16>(to + 64, from + 64, end);
    }
}

#if defined(__SSE2__)
// Copies n bytes, 1 to 16, with one 16-byte store: the bytes of the piece
// past n are stored back as they were. Right when the 16 bytes from the
// source are final before the store (at least 16 behind, or not
// overlapping the n bytes) and both 16-byte ranges lie in the window block.
inline void CopyShortPiece(uint8_t* to, const uint8_t* from, uint32_t n) {
    // Sixteen 0xFF bytes, then sixteen zeros: the mask of the first n bytes
    // starts at 16 - n.
    static const uint8_t PieceMask[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(PieceMask + 16 - n));
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_and_si128(mask, source), _mm_andnot_si128(mask, kept)));
}
#endif

// Copies n bytes in 16-, 8- or 4-byte pieces, the last piece ending exactly
// at the end (nothing past it is touched: the bytes ahead in the window are
// its oldest content, still in reach of later matches). Right when every
// byte is final before a piece reads it: the source lies at least 16 bytes
// behind (8 when n is at most 16), or the two do not overlap.
inline void CopyPieces(uint8_t* to, const uint8_t* from, uint32_t n) {
    uint8_t* const end = to + n;
    const ptrdiff_t behind = to - from;
    if (n > 16) {
        CopyRun<16>(to, from, end);
    } else if (n >= 8) {
        CopyPiece<8>(to, from);
        CopyPiece<8>(end - 8, end - 8 - behind);
    } else if (n >= 4) {
        CopyPiece<4>(to, from);
        CopyPiece<4>(end - 4, end - 4 - behind);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }
}

// How the fast path copies matches.
//   Past       from the first drain of a stream on: pieces may store up to
//              CopySlack bytes past a match's end (the oldest bytes are
//              read from the window history)
//   Exact      before it: nothing past a match's end changes, but a short
//              match may be stored as a 16-byte piece that keeps the bytes
//              past its end
//   WindowEnd  near the end of the window block: nothing past a match's end
//              is touched at all
enum class CopyMode { Past, Exact, WindowEnd };

// Copies a match whose source lies distance bytes behind it in the window,
// without wrapping. A source fewer than 8 bytes behind repeats a pattern:
// once a whole number of patterns at least 8 bytes long has been written
// byte by byte, the rest is copied from that far behind (a pattern of one
// byte is a fill).
template <CopyMode Mode>
inline void CopyBehind(uint8_t* to, uint32_t distance, uint32_t length) {
    constexpr bool Past = Mode == CopyMode::Past;
    uint8_t* const end = to + length;
    if (Past && distance >= 16) {
        // Four pieces cover nearly every match.
        CopyFourPieces(to, to - distance, end);
        return;
    }
#if defined(__SSE2__)
    if (Mode == CopyMode::Exact && distance >= 16 && length <= 16) {
        CopyShortPiece(to, to - distance, length);
        return;
    }
#endif
    if (distance >= 16) {
        CopyPieces(to, to - distance, length);
        return;
    }
    if (distance == 1) {
#if defined(__SSE2__)
        if (Past) {
            const __m128i run = _mm_set1_epi8(static_cast<char>(to[-1]));
            uint8_t* at = to;
            do {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), run);
                at += 16;
            } while (at < end);
            return;
        }
#endif
        std::memset(to, to[-1], length);
        return;
    }
    if (distance < 8) {
        // The span of a pattern: the fewest whole patterns that make at
        // least 8 bytes.
        static const uint8_t PatternSpan[8] = {0, 8, 8, 9, 8, 10, 12, 14};
        const uint32_t span = PatternSpan[distance];
        const uint8_t* const from = to - distance;
        const uint32_t first = Past ? span : std::min(span, length);
        for (uint32_t i = 0; i < first; ++i) {
            to[i] = from[i];
        }
        if (length <= span) {
            return;
        }
        to += span;
        distance = span;
    }
    if (Past) {
        CopyOver<8>(to, to - distance, end);
    } else if (end - to <= 16) {
        CopyPieces(to, to - distance, static_cast<uint32_t>(end - to));
    } else {
        CopyRun<8>(to, to - distance, end);
    }
}

// Copies a match into the window at pos. Its source lies behind, or,
// wrapped around, ahead of pos at the end of the window; ahead it is read
// from the window itself or, when the copies may store past a match's end,
// from the window history, and at the end of the window it goes on from
// the start, behind pos.
//
// Whether a match reaches back past the window's start follows no pattern
// a predictor could learn, so when the copies may store past a match's end
// the block to read from is chosen without a branch: behind pos in the
// window, or ahead of it in the history. Only a source that runs on from
// the window's end to its start, and a short distance, take the branches.
template <CopyMode Mode>
inline void CopyMatchFast(uint8_t* window, const uint8_t* history, uint32_t pos, uint32_t distance,
                          uint32_t length) {
    uint8_t* const to = window + pos;
    if (Mode == CopyMode::Past) {
        // Ahead, the source runs on to the window's start when it has
        // fewer than length bytes before the window's end; behind, the
        // difference wraps to far more than any length.
        const bool ahead = distance > pos;
        const bool runsOn = distance - pos - 1 < length - 1;
        if ((ahead | (distance >= 16)) & !runsOn) {
            const uint8_t* const block = ahead ? history + WindowSize : window;
            CopyFourPieces(to, block + (static_cast<ptrdiff_t>(pos) - distance), to + length);
            return;
        }
    }
    if (distance <= pos) {
        CopyBehind<Mode>(to, distance, length);
        return;
    }
    const uint32_t source = pos + WindowSize - distance;
    const uint32_t first = std::min(WindowSize - source, length);
    if (Mode == CopyMode::Past) {
        // Whole pieces from the other block: what they store past the
        // first part is stored again by the rest, or is slack.
        CopyFourPieces(to, history + source, to + first);
    } else {
        // Ahead of the destination the source is read before it is
        // overwritten, as the byte by byte copy reads it.
        std::memmove(to, window + source, first);
    }
    if (first < length) {
        CopyBehind<Mode>(to + first, distance, length - first);
    }
}

// The words of the fast path's lookup views (FastViews): one per pattern
// of the view's input bits, with the code resolved through a subtable when
// the whole code lies within them.
//
//   bits 0-5    the bits to drop: the code's length, and for a base its
//               extra bits as well (0 in a word that walks the table)
//   bits 8-11   a base's code length: its extra bits follow that many bits
//   bits 12-13  in a Special word: end of block, invalid, or walk the table
//               (the code is longer than the view)
//   bit 14      Special
//   bits 16-30  value: the literal or the base (no base needs 16 bits)
//   bit 31      Literal
constexpr uint32_t WordLiteral = 0x80000000u;
constexpr uint32_t WordSpecial = 0x4000u;
constexpr uint32_t WordEndOfBlock = WordSpecial | 0x1000u;
constexpr uint32_t WordInvalid = WordSpecial | 0x2000u;
constexpr uint32_t WordWalk = WordSpecial | 0x3000u;
constexpr uint32_t WordKind = 0x7000u;
inline bool IsCode(const HuffmanEntry& entry) {
    return entry.op <= OpLiteral || entry.op == OpInvalid;
}

// The word of a code entry whose code is length bits long in all.
inline uint32_t FastWord(const HuffmanEntry& entry, unsigned length) {
    const uint32_t value = static_cast<uint32_t>(entry.value) << 16;
    if (entry.op == OpLiteral) {
        return WordLiteral | value | length;
    }
    if (entry.op == OpEndOfBlock) {
        return WordEndOfBlock | length;
    }
    if (entry.op == OpInvalid) {
        return WordInvalid;
    }
    return value | length << 8 | (length + entry.op);
}

// The value of a base word: its base plus the extra bits that follow its
// code in bits, the bit buffer as it stood before the word's bits were
// dropped. The counts are taken as whole fields, which a processor's
// shifts and masks can use as they stand: the low byte is the drop count
// (at most 28 in a base word), and bits 8 to 12 the code length (bit 12 is
// clear in a base word). With BMI2 the mask is one bzhi, which takes its
// count from the low byte.
template <bool Bmi2>
inline uint32_t BaseValue(uint32_t word, uint64_t bits) {
    const auto low = static_cast<uint32_t>(bits) & ((1u << (word & 0xFF)) - 1);
    return (word >> 16) + (low >> ((word >> 8) & 31));
}

#ifdef SFX_FAST_BMI2
template <>
[[gnu::target("bmi2")]] inline uint32_t BaseValue<true>(uint32_t word, uint64_t bits) {
    const uint32_t low = _bzhi_u32(static_cast<uint32_t>(bits), word);
    return (word >> 16) + (low >> ((word >> 8) & 31));
}
#endif

}  // namespace

// Fills a view as BuildHuffmanTable lays out a code, in proportion to the
// code rather than to the tables: a code ignores the pattern's bits above
// its own, so the codes no longer than `part` bits fill the view's first
// 2^part words, which are then repeated through the view, doubled a block
// at a time; a longer code fills its words in the whole view, and one
// longer than the view marks its first viewBits bits as a walk of the
// table. The code laid out is complete (free patterns come as dummy codes
// with invalid entries), so every word is written. A set without codes
// makes every pattern invalid.
void ViewFill::Begin(unsigned maxLength) {
    part_ = std::min(maxLength, viewBits_ - 2);
    spread_ = false;
    filled_ = false;
}

void ViewFill::Code(unsigned code, unsigned length, const HuffmanEntry& entry) {
    uint32_t* const view = view_;
    uint32_t size = 1u << part_;
    if (length > part_) {
        Spread();
        size = 1u << viewBits_;
        if (length > viewBits_) {
            view[code & (size - 1)] = WordWalk;
            return;
        }
    }
    const uint32_t word = FastWord(entry, length);
    const uint32_t step = 1u << length;
    for (uint32_t i = code; i < size; i += step) {
        view[i] = word;
    }
}

void ViewFill::End() {
    if (part_ == 0) {
        std::fill(view_, view_ + (1u << viewBits_), WordInvalid);
    } else {
        Spread();
    }
    filled_ = true;
}

void ViewFill::Spread() {
    if (spread_) {
        return;
    }
    for (uint32_t done = 1u << part_; done < (1u << viewBits_); done *= 2) {
        std::memcpy(view_ + done, view_, done * sizeof *view_);
    }
    spread_ = true;
}

namespace {

// What the code-by-code path asks of the bit buffer for the code at the
// start of bits: the most bits it ensures at any step (each lookup ensures
// its table's index width, a subtable's after the bits of the level
// above), the code's whole length, and the entry it ends at.
struct CodeNeed {
    unsigned ensured;
    unsigned length;
    const HuffmanEntry* entry;
};

CodeNeed NeedOfCode(const HuffmanEntry* table, uint16_t lookupBits, uint64_t bits) {
    CodeNeed need{lookupBits, 0, &table[bits & BitMask[lookupBits]]};
    while (!IsCode(*need.entry)) {
        need.length += need.entry->bitLength;
        const unsigned width = need.entry->op - 16u;
        need.ensured = std::max(need.ensured, need.length + width);
        need.entry = &need.entry->table[(bits >> need.length) & BitMask[width]];
    }
    need.length += need.entry->bitLength;
    return need;
}

// The word of a code longer than its view, found in the table itself.
uint32_t WalkTable(const HuffmanEntry* table, uint64_t bits, uint16_t lookupBits) {
    const CodeNeed code = NeedOfCode(table, lookupBits, bits);
    return FastWord(*code.entry, code.length);
}

// The most bits the code-by-code path ensures while it decodes the next
// symbol: a literal's or the end's code, or a length's code, its extra
// bits, the distance's code and its extra bits. With that many real bits
// staged it reads no chunk for the symbol.
unsigned NeedOfSymbol(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                      uint16_t literalBits, uint16_t distanceBits, uint64_t bits) {
    const CodeNeed literal = NeedOfCode(literalTable, literalBits, bits);
    if (literal.entry->op >= OpEndOfBlock) {
        return literal.ensured;
    }
    const unsigned used = literal.length + literal.entry->op;
    if (distanceTable == nullptr) {
        return std::max(literal.ensured, used);
    }
    const CodeNeed distance = NeedOfCode(distanceTable, distanceBits, bits >> used);
    const unsigned extra = distance.entry->op <= 14 ? distance.entry->op : 0;
    return std::max({literal.ensured, used + distance.ensured, used + distance.length + extra});
}

// No symbol asks for more: each of its two codes ensures at most 15 bits
// (no table looks past the longest code), then come 5 and 13 extra bits.
constexpr unsigned MaxSymbolNeed = 15 + 5 + 15 + 13;

// The fast loop itself, over the bytes from inStart to inEnd, copying as
// Mode says. Near the end of the window (WindowEnd) it takes only literals
// and matches that leave the window short of full: the code by code path
// drains it when it fills. In the Tail loop inEnd is followed by zeros
// that fill the bit buffer but are not input: it takes a code only while
// the real bits hold all that the code by code path would ensure for it,
// so that path still reads the next chunk at the same point.
template <CopyMode Mode, bool Tail, bool Bmi2>
FastOutcome DecodeFast(Decoder& decoder, const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                       uint16_t literalBits, uint16_t distanceBits, const uint8_t* const inStart,
                       const uint8_t* const inEnd) {
    constexpr bool AtEnd = Mode == CopyMode::WindowEnd;
    constexpr uint32_t PosLimit = AtEnd ? WindowSize - 2 : FastWindowLimit;
    const uint8_t* const inLimit = inEnd - FastInputMargin;
    uint8_t* const window = decoder.slidingWindow.windowBuffer;
    const uint8_t* const history = decoder.fast.windowHistory;
    const uint32_t* const fastLiteral = decoder.fast.blockViews->literal;
    const uint32_t* const fastDistance = decoder.fast.blockViews->distance;
    uint32_t pos = decoder.slidingWindow.windowPos;
    const uint8_t* in = inStart;
    uint64_t bits = decoder.bitBuffer.bitValue;
    unsigned count = decoder.bitBuffer.bitCount;
    FastOutcome outcome = FastNeedsExact;
    uint32_t word;

    // Only the low six bits of count are kept right: a whole word is taken
    // from it, and bits 6 and 7 of a word are clear, so what the word's
    // higher bits take never reaches them.
    auto drop = [&bits, &count](uint32_t taken) {
        bits >>= taken & 63;
        count -= taken;
    };
    constexpr uint32_t LiteralViewMask = (1u << FastLiteralBits) - 1;
    constexpr uint32_t DistanceViewMask = (1u << FastDistanceBits) - 1;

    // Puts the literal of word into the window and looks up the next code.
    auto putLiteral = [&](uint32_t literal) {
        drop(literal);
        window[pos++] = static_cast<uint8_t>(literal >> 16);
        word = fastLiteral[bits & LiteralViewMask];
    };

    // Fills to at least 56 bits. The bits loaded above count are the
    // input's next bits, so loading them again changes nothing; below count
    // nothing changes, so a word looked up before a fill stays right and the
    // fill need not wait for the lookup.
    auto refill = [&bits, &count, &in] {
        bits |= Load64(in) << (count & 63);
        in += 7 - ((count >> 3) & 7);
        count |= 56;
    };

    // Each turn starts filled, with the word of its first code looked up,
    // and ends with one fill, which the input check before a turn covers.
    refill();
    word = fastLiteral[bits & LiteralViewMask];
    while (pos <= PosLimit && (Tail || in <= inLimit)) {
        // Whether up to four literals may follow one another: near the
        // window's end while they leave it short of full, and in the tail
        // while the real bits hold a whole symbol's need after three of
        // them (MaxSymbolNeed covers three literals of 11 bits and the
        // 15 bits the code by code path ensures for the fourth).
        static_assert(3 * FastLiteralBits + 15 <= MaxSymbolNeed);
        bool fourLiterals = !AtEnd || pos + 4 < WindowSize;
        if (Tail) {
            const ptrdiff_t zeros = std::max<ptrdiff_t>(in - inEnd, 0);
            const unsigned real = (count & 63) - 8 * static_cast<unsigned>(zeros);
            if (real < MaxSymbolNeed &&
                real < NeedOfSymbol(literalTable, distanceTable, literalBits, distanceBits, bits)) {
                break;
            }
            fourLiterals = real >= MaxSymbolNeed;
        }
        if (word & WordLiteral) {
            // A literal, and up to three more while the bits of this fill
            // last: a literal found in the view takes at most its 11 bits,
            // so four take at most 44, and the view's 11 bits are still
            // there for the next lookup.
            putLiteral(word);
            if (fourLiterals && (word & WordLiteral)) {
                putLiteral(word);
                if (word & WordLiteral) {
                    putLiteral(word);
                    if (word & WordLiteral) {
                        putLiteral(word);
                    }
                }
            }
            refill();
            continue;
        }
        if (word & WordSpecial) {
            if ((word & WordKind) == (WordWalk & WordKind)) {
                word = WalkTable(literalTable, bits, literalBits);
            }
            if (word & WordLiteral) {
                putLiteral(word);
                refill();
                continue;
            }
            if (word & WordSpecial) {
                drop(word);
                const bool endOfBlock = (word & WordKind) == (WordEndOfBlock & WordKind);
                outcome = REFUSE_INPUT(decoder.lastStop, !endOfBlock, InflateStop::InvalidLiteralCode) ? FastInvalid
                                                                                    : FastEndOfBlock;
                break;
            }
            // Otherwise a length code longer than the view, found in the
            // table: it goes on as any other.
        }
        // A length (at most 20 bits with its extra bits), its distance (at
        // most 28) and the next code's word (the view's 11 bits) take at
        // most 59 bits: the fill counts 56 and holds 64 bits of input, so
        // the count never runs out and the lookup sees input. Then a fill.
        const uint32_t length = BaseValue<Bmi2>(word, bits);
        if (AtEnd && pos + length >= WindowSize) {
            break;
        }
        drop(word);
        word = fastDistance[bits & DistanceViewMask];
        if (word & WordSpecial) {
            if ((word & WordKind) == (WordWalk & WordKind)) {
                word = WalkTable(distanceTable, bits, distanceBits);
            }
            const bool invalid = (word & (WordSpecial | WordLiteral)) != 0;
            if (REFUSE_INPUT(decoder.lastStop, invalid && distanceTable == nullptr,
                             InflateStop::DistanceCodesMissing) ||
                REFUSE_INPUT(decoder.lastStop, invalid, InflateStop::InvalidDistanceCode)) {
                outcome = FastInvalid;
                break;
            }
        }
        const uint32_t distance = BaseValue<Bmi2>(word, bits);
        drop(word);
        word = fastLiteral[bits & LiteralViewMask];
        refill();
        CopyMatchFast<Mode>(window, history, pos, distance, length);
        pos += length;
    }

    if (Mode == CopyMode::Past) {
        // The bytes stored past the last match go back to what they were.
        std::memcpy(window + pos, history + pos, std::min(CopySlack, WindowSize - pos));
    }
    // Hand back the whole bytes not used, but never more than this path
    // took: older bits came from the byte-at-a-time path and stay.
    count &= 63;
    const auto unused = static_cast<unsigned>(std::min<ptrdiff_t>(count >> 3, in - inStart));
    in -= unused;
    count -= 8 * unused;
    bits &= (uint64_t{1} << count) - 1;
    if (in > inStart) {
        decoder.bitBuffer.lastByte = in[-1];
    }
    InputStage& stage = decoder.inputStage;
    stage.inNext += in - inStart;
    stage.inAvailable = static_cast<uint16_t>(stage.inAvailable - (in - inStart));
    decoder.bitBuffer.bitValue = static_cast<uint32_t>(bits);
    decoder.bitBuffer.bitCount = static_cast<uint16_t>(count);
    decoder.slidingWindow.windowPos = static_cast<uint16_t>(pos);
    return outcome;
}

}  // namespace

CodeListener* FastViewListener(Decoder& decoder, bool distance, bool fixedCode) {
    FastPath& fast = decoder.fast;
    if (!fixedCode) {
        return distance ? &fast.ownDistanceFill : &fast.ownLiteralFill;
    }
    ViewFill& fill = distance ? fast.fixedDistanceFill : fast.fixedLiteralFill;
    return fill.Filled() ? nullptr : &fill;
}

void PrepareFastPath(Decoder& decoder, bool fixedCode) {
    decoder.fast.blockViews = fixedCode ? &decoder.fast.fixedViews : &decoder.fast.ownViews;
}

void ForgetWindowHistory(Decoder& decoder) {
    decoder.fast.historyValid = false;
}

void KeepWindowHistory(Decoder& decoder) {
    std::memcpy(decoder.fast.windowHistory, decoder.slidingWindow.windowBuffer, WindowSize);
    decoder.fast.historyValid = true;
}

namespace {

// Runs the fast loop as the window and the staged chunk stand.
template <bool Bmi2>
FastOutcome RunFastPath(Decoder& decoder, const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                        uint16_t literalBits, uint16_t distanceBits) {
    auto run = [&]<CopyMode Mode, bool Tail>(const uint8_t* from, const uint8_t* end) {
        return DecodeFast<Mode, Tail, Bmi2>(decoder, literalTable, distanceTable, literalBits, distanceBits,
                                            from, end);
    };
    // Once the output is refused the stream ends at the next check of the
    // code by code path; the fast loop would decode, and read, on past it.
    if (decoder.streamLimits.outputFull) {
        return FastNeedsExact;
    }
    const InputStage& stage = decoder.inputStage;
    const bool historyValid = decoder.fast.historyValid;
    const uint8_t* const in = stage.inNext;
    const uint16_t available = stage.inAvailable;
    const uint16_t pos = decoder.slidingWindow.windowPos;
    if (pos >= WindowSize - 1) {
        return FastNeedsExact;
    }
    if (pos > FastWindowLimit) {
        if (available < FastInputMargin) {
            return FastNeedsExact;
        }
        return run.template operator()<CopyMode::WindowEnd, false>(in, in + available);
    }
    if (available >= TailBytes) {
        const FastOutcome outcome =
            historyValid ? run.template operator()<CopyMode::Past, false>(in, in + available)
                         : run.template operator()<CopyMode::Exact, false>(in, in + available);
        // The run stops near the window's end, or at the chunk's end,
        // where the tail follows.
        if (outcome != FastNeedsExact || decoder.slidingWindow.windowPos > FastWindowLimit) {
            return outcome;
        }
    }
    // The last bytes of the staged chunk, from a copy followed by zeros.
    // Filler in the bit buffer is not input: that is left to the code by
    // code path.
    const uint16_t left = stage.inAvailable;
    if (decoder.streamLimits.fillerBytes > 0 || left >= TailBytes) {
        return FastNeedsExact;
    }
    uint8_t tail[TailCopySize] = {};
    if (left > 0) {
        std::memcpy(tail, stage.inNext, left);
    }
    return historyValid ? run.template operator()<CopyMode::Past, true>(tail, tail + left)
                        : run.template operator()<CopyMode::Exact, true>(tail, tail + left);
}

// The fast path is compiled twice from the same source, each with all its
// helpers inlined: for any processor, and with BMI2, whose shifts and
// masks take their count from any register and leave the flags alone
// (shrx, bzhi), which takes fewer instructions for every code (the BMI2
// variant also takes a base's extra bits with an explicit bzhi). The
// variant is chosen once.
[[gnu::flatten]] FastOutcome RunPlain(Decoder& decoder, const HuffmanEntry* literalTable,
                                      const HuffmanEntry* distanceTable, uint16_t literalBits,
                                      uint16_t distanceBits) {
    return RunFastPath<false>(decoder, literalTable, distanceTable, literalBits, distanceBits);
}

#ifdef SFX_FAST_BMI2
[[gnu::target("bmi2"), gnu::flatten]] FastOutcome RunBmi2(Decoder& decoder, const HuffmanEntry* literalTable,
                                                           const HuffmanEntry* distanceTable,
                                                           uint16_t literalBits, uint16_t distanceBits) {
    return RunFastPath<true>(decoder, literalTable, distanceTable, literalBits, distanceBits);
}

using FastVariant = FastOutcome (*)(Decoder&, const HuffmanEntry*, const HuffmanEntry*, uint16_t, uint16_t);

FastVariant ChooseVariant() {
    return ReadCpuFeatures().bmi2 ? RunBmi2 : RunPlain;
}

const FastVariant Variant = ChooseVariant();
#else
constexpr auto Variant = RunPlain;
#endif

}  // namespace

FastOutcome DecodeSymbolsFast(Decoder& decoder, const HuffmanEntry* literalTable,
                              const HuffmanEntry* distanceTable, uint16_t literalBits, uint16_t distanceBits) {
    return Variant(decoder, literalTable, distanceTable, literalBits, distanceBits);
}
