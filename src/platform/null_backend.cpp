// The null backend, and the choice of the backend the platform talks to.
#include "platform/null_backend.h"

namespace {

Backend* active = nullptr;

}  // namespace

void NullBackend::WaitForInput(Window& dialog) {
    EndDialog(&dialog, IDCANCEL);
}

Backend& ActiveBackend() {
    static NullBackend none;
    return active != nullptr ? *active : none;
}

void SetActiveBackend(Backend* backend) {
    active = backend;
}
