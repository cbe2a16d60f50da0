/*
 * Ends a failing run: the outcome is stored before the message and the unwind, because Throw does
 * not come back.
 */
#include "state/fatal_message.h"

#include "platform/abort_frame.h"
#include "platform/win16.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"

void FatalMessage(const char* text, ExitCode outcome) {
    state.exitCode = outcome;
    MessageBox(state.dialogWindow, text, ProgramTitle, MB_OK | MB_ICONHAND);
    Throw(AbortFail);
}

void HeaderCorrupt() {
    FatalMessage(HeaderCorruptText, ExitDamaged);
}
