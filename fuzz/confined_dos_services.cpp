/*
 * Screens DOS calls before they reach the wrapped services. Call asks WritingPath whether the
 * registers would make or write something, brings that path and the unzip folder to canonical
 * form, and ends the process through Reject when the target is out of bounds. It also follows
 * successful folder changes, because relative paths are resolved against its own copy of the
 * current folder.
 */
#include "confined_dos_services.h"

#include <cstdio>
#include <cstdlib>

#include "memory_dos_services.h"

const char* ConfinedDosServices::WritingPath(const DosRegisters& r, bool& makesFolder) {
    makesFolder = r.ax == 0x7139 || (r.ax >> 8) == 0x39;
    if (makesFolder) {
        return static_cast<const char*>(r.dsDx);
    }
    switch (r.ax >> 8) {
    case 0x3C:
        return static_cast<const char*>(r.dsDx);
    case 0x3D:
        return (r.ax & 7) != 0 ? static_cast<const char*>(r.dsDx) : nullptr;
    default:
        break;
    }
    // Nonzero access in BX, the create bit in DX or action 2 (empty the file) each make this a
    // writing call, even when the access is read-only.
    if (r.ax == 0x716C && ((r.bx & 7) != 0 || (r.dx & 0x10) != 0 || (r.dx & 0x0F) == 2)) {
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
    const bool changesFolder = r.ax == 0x713B || (r.ax >> 8) == 0x3B;
    // The path is copied before the inner call, which may change the registers.
    const std::string requested = changesFolder ? static_cast<const char*>(r.dsDx) : "";
    inner_.Call(r);
    if (changesFolder && !r.carry) {
        currentFolder_ = CanonicalDosPath(requested.c_str(), currentFolder_);
    }
}
