// Which backend the program talks to.
#include "stub/backend_selection.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "backends/headless/headless_backend.h"
#ifdef SFX_HAVE_TERMINAL
#include "backends/terminal/terminal_backend.h"
#endif
#ifdef SFX_HAVE_WIN32
#include "backends/win32/win32_backend.h"
#endif

Backend* SelectBackend(bool& scriptRuns) {
    // Static because SetActiveBackend and the caller receive only a raw pointer; ownership stays
    // here after the return.
    static std::unique_ptr<Backend> chosen;
    scriptRuns = true;
    if (std::getenv("SFX_SCRIPT") != nullptr) {
        chosen = CreateHeadlessBackendFromEnvironment(&scriptRuns);
#ifdef SFX_HAVE_TERMINAL
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        chosen.reset(CreateTerminalBackend());
#endif
#ifdef SFX_HAVE_WIN32
    } else {
        chosen.reset(CreateWin32Backend());  // Windows' own dialog
#endif
    }
    // When no branch applies on the first call, chosen is still empty, so nullptr is both made
    // active and returned.
    SetActiveBackend(chosen.get());
    return chosen.get();
}
