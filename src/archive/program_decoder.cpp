#include "archive/program_decoder.h"

#include "inflate/huffman.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"

Decoder programDecoder;

InflateResult InflateOrReport(Decoder& decoder) {
    try {
        return InflateStream(decoder);
    } catch (const TableAllocationFailed&) {
        FatalMessage(NotEnoughMemoryText, ExitNoMemory);
    }
}
