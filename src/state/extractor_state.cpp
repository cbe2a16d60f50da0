/*
 * Defines the shared record; a reset zeroes it except overwriteSilently, which becomes 1.
 */
#include "state/extractor_state.h"

#include "platform/process_globals.h"

ExtractorState state;

void ResetExtractorState() {
    state = ExtractorState{};
    state.overwriteSilently = 1;
}

namespace {

const GlobalsReset globalsReset(ResetExtractorState);

}  // namespace
