// Paths handed out by the Windows host in the program's character sets.
//
// Windows names files in UTF-16; the program holds paths in the DOS set and
// takes them from its fields in the Windows set. A component that the set
// cannot hold never gets its best fit, which would name another file (a
// typed "Ωmega" would become "Omega"): it is given by its 8.3 alias, which
// Windows resolves back to it, where it exists and has one, and otherwise
// keeps a "?" for each character the set lacks: a name that DOS refuses,
// so that the program says it cannot use the path.
#pragma once

#include <string>

// The DOS-set form of an existing path, so that it opens again.
std::string DosFormOfPath(const std::wstring& path);

// A path the user gave (a folder to unzip into, which may not be there
// yet) in UTF-8, as the character sets carry it: a component survives as
// it stands when both sets hold it (the program takes it in the Windows
// set and hands it on in the DOS set), else as above.
std::string CarriedFormOfGivenPath(const std::wstring& path);
