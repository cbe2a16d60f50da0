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

void ConfinedDosServices::Call(DosRegisters& r) {
    bool makesFolder = false;
    if (const char* path = WritingPath(r, makesFolder)) {
        const std::string target = CanonicalDosPath(path, currentFolder_);
        // The program joins the folder and a name with a separator, so the
        // folder is taken with one: a bare drive ("C:") is its root.
        const std::string folder = CanonicalDosPath((folder_ + "\\").c_str(), currentFolder_);
        // A path that names nothing reaches no file; the inner services
        // refuse it.
        const bool allowed = target.empty() ||
                             (!folder.empty() && (PathIsInside(target, folder) || target == folder ||
                                                  (makesFolder && PathIsInside(folder, target))));
        if (!allowed) {
            Reject(r.ax, path, target, folder);
        }
    }
    const bool changesFolder = r.ax == DosLongChangeDirectory || DosFunctionOf(r.ax) == DosChangeDirectory;
    const std::string requested = changesFolder ? static_cast<const char*>(r.dsDx) : "";
    inner_.Call(r);
    if (changesFolder && !r.carry) {
        currentFolder_ = CanonicalDosPath(requested.c_str(), currentFolder_);
    }
}
