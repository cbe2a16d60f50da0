/*
 * Finds a text by adding its table offset to textBlock.
 */
#include "state/text_slots.h"

#include "data/text_table.h"
#include "state/extractor_state.h"

const char* TextSlot(int n) {
    return state.textBlock + TextTableOffsets[n];
}
