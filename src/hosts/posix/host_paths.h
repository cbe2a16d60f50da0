// DOS-form paths and host paths.
//
// A DOS-form path uses "\" or "/" as separators and the DOS character set.
// On the host there is one file tree and no drives: a leading drive letter
// and colon ("C:", any letter) names the host's root, so C:\TEMP is /TEMP
// and C:TEMP is TEMP, relative to the current directory like any path
// without a leading separator. Names are UTF-8 on the host side.
#pragma once

#include <string>
#include <string_view>

// Whether the last name of a DOS-form path may hold the wildcards "*" and
// "?", as a search's pattern does.
enum DosNames { PlainNames, WildcardsInName };

// The host path of a DOS-form path: drive dropped, separators turned into
// "/", names converted from the DOS set to UTF-8. Empty when a name holds a
// character that DOS refuses in names: "?" or "*" (but for wildcards that
// names allows in the last name), or ":" anywhere but after a leading drive
// letter.
std::string HostPathFromDos(std::string_view dosPath, DosNames names = PlainNames);

// The same for a DOS-form path whose names are UTF-8 already.
std::string HostPathFromUtf8DosForm(std::string_view dosPath);

// The DOS form of a host path: "/" turned into "\", names converted to the
// DOS set (best fit), and "C:" in front of an absolute path.
std::string DosPathFromHost(std::string_view hostPath);

// An absolute host path for hostPath, made from the current directory when
// it is relative, with "." and ".." components and repeated separators
// resolved by their spelling (symbolic links are not followed).
std::string AbsoluteHostPath(std::string_view hostPath);
