// The DOS services gate: every call goes to the installed implementation,
// the host services unless a test has put another in front.
#include "platform/dos_services.h"

namespace {

DosServices* installed = nullptr;

}  // namespace

void DOS3Call(DosRegisters& registers) {
    (installed ? *installed : HostDosServices()).Call(registers);
}

DosServices* SetDosServices(DosServices* services) {
    DosServices* previous = installed ? installed : &HostDosServices();
    installed = services;
    return previous;
}

DosServices& InstalledDosServices() {
    return installed ? *installed : HostDosServices();
}
