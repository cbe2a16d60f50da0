// Why the decoder stopped: beside its 16-bit result (which no caller
// examines), each decoder records in its lastStop which check on its
// untrusted input made it end the stream (InflateStream clears it as each
// stream begins). Every such check is written as REFUSE_INPUT, so that one
// search lists them all.
#pragma once

#include <cstdint>

enum class InflateStop : uint8_t {
    None = 0,                   // no check has refused the input
    ReservedBlockType,          // a block of type 3
    StoredLengthMismatch,       // a stored block's NLEN is not the complement of LEN
    TooManyLiteralCodes,        // a dynamic header declares 287 or 288 literal/length codes
    TooManyDistanceCodes,       // ... or 31 or 32 distance codes
    CodeLengthCodesMissing,     // the code-length code has no code at all
    CodeLengthCodesIncomplete,  // the code-length code leaves patterns free
    InvalidCodeLengthCode,      // the free pattern of a code-length code of one 1-bit code
    RepeatPastEnd,              // a code-length repeat runs past the last distance length
    CodesOversubscribed,        // a code set has more codes than patterns
    CodeTableTooWide,           // an incomplete set whose root would not fit one block
    LiteralCodesIncomplete,     // a dynamic literal/length code leaves patterns free
    DistanceCodesIncomplete,    // a dynamic distance code does (beyond one 1-bit code)
    LiteralCodesMissing,        // a dynamic block whose literal/length code has no code
    DistanceCodesMissing,       // a length code in a block without distance codes
    InvalidLiteralCode,         // a literal/length code that no value has
    InvalidDistanceCode,        // a distance code that no value has
    InputExhausted,             // the stream's bits ran out before its final block ended
    OutputFull,                 // the output would run past its memory area, or the sink took no more
};

// Records reason in stop unless one is recorded there already (the first
// check that refused the input is why the stream ended); returns true.
// Kept out of line and cold: it runs only where a stream fails.
[[gnu::cold, gnu::noinline]] bool RecordInflateStop(InflateStop& stop, InflateStop reason);

// A check on untrusted input: true, with the reason recorded in stop (a
// decoder's lastStop), when condition holds. The condition is expected not
// to hold, so the check costs the hot loop a predicted branch and nothing
// else.
#define REFUSE_INPUT(stop, condition, reason) \
    (__builtin_expect(static_cast<bool>(condition), 0) && RecordInflateStop(stop, reason))
