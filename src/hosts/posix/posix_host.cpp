// Installing the POSIX host.
#include "hosts/posix/posix_host.h"

void InstallPosixHost() {
    static PosixHost host;
    SetHostServices(&host);
    SetDosServices(&HostDosServices());
}
