// Which backend the platform talks to.
#include <iostream>
#include <memory>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#ifdef SFX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

namespace {

Backend* active = nullptr;

// Headless with no actions, transcript to standard error.
Backend& FallbackBackend() {
    // Built on the first call that finds no active backend, then kept for later ones.
    static std::unique_ptr<Backend> fallback = CreateHeadlessBackend("", std::cerr);
    return *fallback;
}

}  // namespace

Backend& ActiveBackend() {
    return active != nullptr ? *active : FallbackBackend();
}

void SetActiveBackend(Backend* backend) {
    active = backend;
}

Backend& SelectBackend() {
    // Static, since the active pointer does not own the backend and needs it to outlive this call.
    static std::unique_ptr<Backend> chosen;
    // The variable is tested first, so a scripted run stays headless even on a terminal;
    // redirecting either standard input or output also rules the terminal out.
    if (std::getenv("SFX_SCRIPT") != nullptr) {
        chosen = CreateHeadlessBackendFromEnvironment();
#ifdef SFX_HAVE_TERMINAL
    } else if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        chosen.reset(CreateTerminalBackend());
#endif
    } else {
        chosen = CreateHeadlessBackend("", std::cerr);
    }
    SetActiveBackend(chosen.get());
    return *chosen;
}
