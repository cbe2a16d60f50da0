// Host-service notifications, forwarded to the active backend; the core's
// to the host.
#include "platform/platform_events.h"

#include "platform/backend.h"
#include "platform/host_services.h"
#include "platform/written_files.h"

// Relays each notification in a single call and keeps no state here: a program start goes to the
// active backend, the rest to the installed host services. Null texts become empty first, since a
// string_view must not be built from a null pointer.
void PlatformNotifyExec(const char* commandLine, const char* directory, UINT result) {
    ActiveBackend().ProgramStarted(commandLine != nullptr ? commandLine : "",
                                   directory != nullptr ? directory : "", result);
}

// A null folder reaches the host as the empty string, which means the current folder.
void PlatformNotifyUnzipStarting(const char* unzipFolder) {
    ForgetWrittenFiles();
    InstalledHostServices().UnzipStarting(unzipFolder != nullptr ? unzipFolder : "");
}

void PlatformNotifyUnzipEnded() {
    InstalledHostServices().UnzipEnded();
}

// The host alone fills in failure; its answer is passed back unchanged.
bool PlatformAwaitOutputFiles(LateFileFailure& failure) {
    return InstalledHostServices().AwaitOutputFiles(failure);
}

void PlatformNotifyFileAbandoned(uint16_t handle) {
    InstalledHostServices().FileAbandoned(handle);
}

void PlatformNotifyFileExpected(uint32_t size) {
    InstalledHostServices().FileExpected(size);
}
