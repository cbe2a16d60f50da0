#include "platform/process_globals.h"

#include <vector>

#include "platform/charsets.h"

namespace {

// Made at the first registration, which runs while the program's statics
// are initialised, in no particular order.
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

GlobalsReset::GlobalsReset(void (*reset)()) {
    Resets().push_back(reset);
}

// The character sets' library registers nothing (mksfx links it alone):
// their mode is put back here.
void ResetProcessGlobals() {
    SetCharsetMode(CharsetMode::Classic);
    for (void (*reset)() : Resets()) {
        reset();
    }
}
