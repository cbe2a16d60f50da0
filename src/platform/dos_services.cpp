// The DOS services gate: every call goes to the installed implementation,
// the host's unless a test has put another in front, the null services
// before any is installed.
#include "platform/dos_services.h"

namespace {

class NullDosServices final : public DosServices {
public:
    void Call(DosRegisters& registers) override {
        registers.ax = ErrorInvalidFunction;
        registers.carry = true;
    }
};

NullDosServices none;
DosServices* installed = &none;

}  // namespace

void DOS3Call(DosRegisters& registers) {
    installed->Call(registers);
}

DosServices* SetDosServices(DosServices* services) {
    DosServices* previous = installed;
    installed = services != nullptr ? services : &none;
    return previous;
}

DosServices& InstalledDosServices() {
    return *installed;
}
