/*
 * Passes both inflate entry points through one shared handler, so a failed table allocation ends
 * the same way from either.
 */
#include "archive/program_decoder.h"

#include "inflate/huffman.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"

Decoder programDecoder;

namespace {

template <class Decode>
InflateResult Reporting(Decode decode) {
    try {
        return decode();
    } catch (const TableAllocationFailed&) {
        // FatalMessage has to unwind rather than return, because no InflateResult follows it.
        FatalMessage(NotEnoughMemoryText, ExitNoMemory);
    }
}

}  // namespace

InflateResult InflateOrReport(Decoder& decoder) {
    return Reporting([&] { return InflateStream(decoder); });
}

InflateResult InflateFromOrReport(Decoder& decoder, uint16_t windowPos, uint16_t skipBits) {
    return Reporting([&] { return InflateStreamFrom(decoder, windowPos, skipBits); });
}
