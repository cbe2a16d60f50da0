#include "startup/text_block.h"

#include "data/text_table.h"
#include "platform/win16.h"
#include "startup/memory_decode.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"

static_assert(TextTableDecodedLength <= TextBlockSize, "the text block must fit its area");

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
