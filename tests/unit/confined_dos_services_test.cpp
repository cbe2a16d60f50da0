// The stub fuzz target's confinement: what it lets a call make or write,
// given the unzip folder the user chose. A check too loose hides an escape
// from the folder; one too strict reports the folders on the way to it.
#include <gtest/gtest.h>

#include <string>

#include "confined_dos_services.h"
#include "memory_dos_services.h"

namespace {

struct ConfinedCase {
    const char* folder;  // as the user chose it; "" when none is set
    const char* path;    // what the call names
    bool makesFolder;
    bool allowed;
};

TEST(ConfinedDosServicesTest, OnlyTheFolderAndTheWayToItMayBeWritten) {
    const ConfinedCase cases[] = {
        {"C:\\OUT", "C:\\OUT\\A.TXT", false, true},
        {"C:\\OUT", "C:\\OUT\\A\\B", true, true},
        {"C:\\OUT", "C:\\OUTSIDE.TXT", false, false},  // a name that begins with the folder's
        {"C:\\OUT", "C:\\OUT\\..\\A.TXT", false, false},
        {"C:\\OUT", "\\A.TXT", false, false},
        {"C:\\OUT\\SUB", "C:\\OUT", true, true},  // on the way to the folder
        {"C:\\OUT\\SUB", "C:\\OUT", false, false},  // but not as a file
        {"C:\\OUT\\SUB", "C:\\OTHER", true, false},
        // A bare drive and a lone separator are the root: anything in it.
        {"C:", "C:\\A.TXT", false, true},
        {"\\", "\\ETC\\A", true, true},
        // A relative folder lies in the current folder (the root here).
        {"OUT", "\\OUT\\A.TXT", false, true},
        {"OUT", "A.TXT", false, false},
        // A folder that cannot be made (a wildcard in its last name) still
        // has the folders on the way to it, and nothing else.
        {"DV\\*_X", "DV", true, true},
        {"DV\\*_X", "DV\\A.TXT", false, false},
        {"DV\\*_X", "DW", true, false},
        // No folder chosen: nothing, wherever the name points.
        {"", "A.TXT", false, false},
        {"", "\\A.TXT", false, false},
        {"", "A", true, false},
    };
    for (const ConfinedCase& c : cases) {
        MemoryDosServices tree;
        tree.Clear();
        ConfinedDosServices confined(tree);
        confined.SetFolder(c.folder);
        EXPECT_EQ(confined.Allows(c.path, c.makesFolder), c.allowed)
            << "folder \"" << c.folder << "\", " << (c.makesFolder ? "folder " : "file ") << c.path;
    }
}

// A relative folder is taken in the current folder the calls have changed
// to, as the program's own relative paths are.
TEST(ConfinedDosServicesTest, ARelativeFolderFollowsTheCurrentFolder) {
    MemoryDosServices tree;
    tree.Clear();
    tree.AddFolder("C:\\WORK");
    ConfinedDosServices confined(tree);
    confined.SetFolder("OUT");
    DosRegisters r;
    r.ax = DosAx(DosChangeDirectory);
    const std::string work = "C:\\WORK";
    r.dsDx = const_cast<char*>(work.c_str());
    confined.Call(r);
    ASSERT_FALSE(r.carry);
    EXPECT_TRUE(confined.Allows("OUT\\A.TXT", false));
    EXPECT_TRUE(confined.Allows("\\WORK\\OUT\\A.TXT", false));
    EXPECT_FALSE(confined.Allows("\\OUT\\A.TXT", false));
}

}  // namespace
