#include "state/extractor_state.h"

ExtractorState state;

void ResetExtractorState() {
    state = ExtractorState{};
    state.overwriteSilently = 1;
}
