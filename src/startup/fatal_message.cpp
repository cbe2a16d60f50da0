/*
 * Reports a failure, then unwinds to the enclosing Catch.
 */
#include "platform/abort_frame.h"
#include "startup/extractor_state.h"
#include "startup/fixed_texts.h"
#include "startup/startup.h"

void FatalMessage(const char* text, ExitCode outcome) {
    // Set before Throw, because RunSelfExtractor returns it after Catch.
    state.exitCode = outcome;
    MessageBox(state.dialogWindow, text, ProgramTitle, MB_OK | MB_ICONHAND);
    Throw(AbortFail);
}

void HeaderCorrupt() {
    FatalMessage(HeaderCorruptText, ExitDamaged);
}
