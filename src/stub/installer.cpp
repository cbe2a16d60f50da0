#include "stub/installer.h"

#include <cstdio>

#include "platform/charsets.h"
#include "platform/host_services.h"
#include "platform/shown_text.h"
#include "state/exit_codes.h"
#include "state/extractor_state.h"

int FinishInstaller(int code, bool keepFolder, bool wait) {
    if (!state.isInstaller) {
        return code;
    }
    HostServices& host = InstalledHostServices();
    int commandCode = 0;
    if ((wait || !keepFolder) && host.WaitForStartedProgram(commandCode)) {
        code = commandCode;
    }
    if (!keepFolder && !host.RemovePrivateFolder()) {
        std::fprintf(stderr, "Could not remove all of the installer's folder %s\n",
                     OneLine(AnsiToUtf8(state.unzipFolder)).c_str());
    }
    return code;
}
