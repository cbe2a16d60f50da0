// A host that answers as the installed one, installed in its place for its
// lifetime: tests derive from it to change one answer.
#pragma once

#include "platform/host_services.h"

// Puts itself in front of the host installed at construction and passes each call through with its
// arguments and result unchanged. A derived test class overrides just the answer it wants to
// change. Lifetimes must nest: the destructor reinstalls the host it displaced, so the last one
// made has to go first, and the displaced host must outlive this object.
class ForwardingHost : public HostServices {
public:
    ForwardingHost() : behind_(InstalledHostServices()), previous_(SetHostServices(this)) {}
    ~ForwardingHost() override { SetHostServices(previous_); }
    // A copy's destructor would reinstall the previous host a second time, perhaps while the
    // original is still in use.
    ForwardingHost(const ForwardingHost&) = delete;
    ForwardingHost& operator=(const ForwardingHost&) = delete;

    DWORD Version() override { return behind_.Version(); }
    UINT SetErrorMode(UINT mode) override { return behind_.SetErrorMode(mode); }
    int ModuleFileName(HMODULE module, char* fileName, int size) override {
        return behind_.ModuleFileName(module, fileName, size);
    }
    HMODULE ModuleHandle(const char* moduleName) override { return behind_.ModuleHandle(moduleName); }
    const char* DosEnvironment() override { return behind_.DosEnvironment(); }
    UINT WindowsDirectory(char* buffer, UINT size) override { return behind_.WindowsDirectory(buffer, size); }
    int ProfileString(const char* section, const char* key, const char* defaultValue, char* returned,
                      int size) override {
        return behind_.ProfileString(section, key, defaultValue, returned, size);
    }
    UINT Exec(const char* commandLine, UINT showCommand) override { return behind_.Exec(commandLine, showCommand); }
    void UnzipStarting(const char* unzipFolder) override { behind_.UnzipStarting(unzipFolder); }
    void UnzipEnded() override { behind_.UnzipEnded(); }
    void FileAbandoned(uint16_t handle) override { behind_.FileAbandoned(handle); }
    void FileExpected(uint32_t size) override { behind_.FileExpected(size); }
    bool HoldsEntryName(const char* name) override { return behind_.HoldsEntryName(name); }
    bool WroteInThisUnzip(const char* dosPath) override { return behind_.WroteInThisUnzip(dosPath); }

private:
    // Must stay declared before previous_: members are initialised in this order, and the
    // installed host has to be fetched before SetHostServices puts this object in its place. The
    // other way round, calls would forward to themselves without end.
    HostServices& behind_;
    HostServices* previous_;
};
