// The task start-up: picks the backend, runs the self-extractor, reports
// the exit code as the last event and ends the process with it. The
// command line is ignored: the program takes no arguments.
#include "stub/backend_selection.h"
#include "startup/startup.h"

int main() {
    Backend& backend = SelectBackend();
    int code = RunSelfExtractor(1);
    backend.ProcessExit(code);
    return code;
}
