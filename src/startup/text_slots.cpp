#include "startup/text_slots.h"

#include "data/text_table.h"
#include "startup/extractor_state.h"
#include "startup/fixed_texts.h"
#include "startup/memory_decode.h"
#include "startup/startup.h"

static_assert(TextTableDecodedLength <= TextBlockSize, "the text block must fit its area");

const char* TextSlot(int n) {
    return state.textBlock + TextTableOffsets[n];
}

// The block decodes to slots 0 to 30 (each text and its NUL) and then the
// dialog template. The texts are stored in the DOS set and converted here,
// NULs included, up to the start of the template; the template's bytes are
// never converted. The rest of the zero-filled area stays zero.
void LoadTexts() {
    LoadTextBlock(TextTableBlock, TextTableLength, TextTableOffsets[DialogTemplate]);
}

void LoadTextBlock(const uint8_t* block, uint16_t length, uint16_t textsLength) {
    state.textBlock = static_cast<char*>(LocalAlloc(LPTR, TextBlockSize));
    if (state.textBlock == nullptr) {
        FatalMessage(HeaderCorruptText, ExitNoMemory);
    }
    InflateInMemory(block, length, reinterpret_cast<uint8_t*>(state.textBlock), TextBlockSize);
    OemToAnsiBuff(state.textBlock, state.textBlock, textsLength);
}
