// Host-service notifications, forwarded to the active backend.
#include "platform/platform_events.h"

#include "platform/backend.h"

void PlatformNotifyExec(const char* commandLine, const char* directory, UINT result) {
    ActiveBackend().ProgramStarted(commandLine != nullptr ? commandLine : "",
                                   directory != nullptr ? directory : "", result);
}
