// A wrapper over any DOS services that lets nothing be made or written
// outside the unzip folder: a folder may be made inside it, or on the way
// to it (the folder and the folders above it); a file may be created,
// emptied or opened for writing only inside it (an empty entry name makes
// the program try the folder itself, which it has made, and which no open
// can turn into a file). The unzip folder is taken by its text: one the
// services cannot make still has the folders on the way to it. Any other
// such call is reported on standard error and ends the process (a finding
// of the fuzzer); it never reaches the inner services.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_services.h"

class ConfinedDosServices : public DosServices {
public:
    // Until a folder is set, nothing may be made or written at all.
    explicit ConfinedDosServices(DosServices& inner) : inner_(inner) {}

    // The unzip folder as the user chose it (DOS set), taken when the unzip
    // starts: what the program itself holds is not trusted.
    void SetFolder(const std::string& dosFolder) { folder_ = dosFolder; }

    void Call(DosRegisters& r) override;

    // Whether a call may make (makesFolder) or create, empty or write the
    // path (DOS set), as the current folder and the unzip folder stand.
    bool Allows(const char* path, bool makesFolder) const;

private:
    // The unzip folder in the tree's canonical form; empty when none is set.
    std::string Folder() const;
    // The path a creating or writing call names, or nullptr for any other.
    static const char* WritingPath(const DosRegisters& r, bool& makesFolder);
    [[noreturn]] static void Reject(uint16_t function, const char* path, const std::string& canonical, const std::string& folder);

    DosServices& inner_;
    std::string folder_;
    std::string currentFolder_ = "/";
};
