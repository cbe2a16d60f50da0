#include "confined_dos_services.h"

#include <cstdio>
#include <cstdlib>

#include "memory_dos_services.h"

const char* ConfinedDosServices::WritingPath(const DosRegisters& r, bool& makesFolder) {
    makesFolder = r.ax == DosLongMakeDirectory || DosFunctionOf(r.ax) == DosMakeDirectory;
    if (makesFolder) {
        return static_cast<const char*>(r.dsDx);
    }
    switch (DosFunctionOf(r.ax)) {
    case DosCreate:
        return static_cast<const char*>(r.dsDx);
    case DosOpen:
        return (r.ax & 7) != 0 ? static_cast<const char*>(r.dsDx) : nullptr;
    default:
        break;
    }
    if (r.ax == DosLongOpen &&
        ((r.bx & 7) != 0 || (r.dx & DosActionCreate) != 0 || (r.dx & 0x0F) == DosActionTruncate)) {
        return static_cast<const char*>(r.dsSi);
    }
    return nullptr;
}

void ConfinedDosServices::Reject(uint16_t function, const char* path, const std::string& canonical,
                                 const std::string& folder) {
    std::fprintf(stderr, "DOS call %04X writes outside the unzip folder: \"%s\" (%s, folder %s)\n",
                 function, path, canonical.c_str(), folder.c_str());
    std::abort();
}

// The program joins the folder and a name with a separator, so the folder
// is taken with one: a bare drive ("C:") is its root. It is taken by its
// text, names the services refuse included: the folders on the way to a
// folder that cannot be made may be made, and nothing inside it names a
// file. No folder allows nothing.
std::string ConfinedDosServices::Folder() const {
    return folder_.empty() ? std::string() : ResolvedDosPath((folder_ + "\\").c_str(), currentFolder_);
}

bool ConfinedDosServices::Allows(const char* path, bool makesFolder) const {
    const std::string target = CanonicalDosPath(path, currentFolder_);
    const std::string folder = Folder();
    // A path that names nothing reaches no file; the inner services refuse
    // it.
    return target.empty() || (!folder.empty() && (PathIsInside(target, folder) || target == folder ||
                                                  (makesFolder && PathIsInside(folder, target))));
}

void ConfinedDosServices::Call(DosRegisters& r) {
    bool makesFolder = false;
    if (const char* path = WritingPath(r, makesFolder); path != nullptr && !Allows(path, makesFolder)) {
        Reject(r.ax, path, CanonicalDosPath(path, currentFolder_), Folder());
    }
    const bool changesFolder = r.ax == DosLongChangeDirectory || DosFunctionOf(r.ax) == DosChangeDirectory;
    const std::string requested = changesFolder ? static_cast<const char*>(r.dsDx) : "";
    inner_.Call(r);
    if (changesFolder && !r.carry) {
        currentFolder_ = CanonicalDosPath(requested.c_str(), currentFolder_);
    }
}
