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

// The host path of a DOS-form path: drive dropped, separators turned into
// "/", names converted from the DOS set to UTF-8.
std::string HostPathFromDos(std::string_view dosPath);

// The same for a DOS-form path whose names are UTF-8 already.
std::string HostPathFromUtf8DosForm(std::string_view dosPath);

// The DOS form of a host path: "/" turned into "\", names converted to the
// DOS set (best fit), and "C:" in front of an absolute path.
std::string DosPathFromHost(std::string_view hostPath);

// An absolute host path for hostPath, made from the current directory when
// it is relative, with "." and ".." components and repeated separators
// resolved by their spelling (symbolic links are not followed).
std::string AbsoluteHostPath(std::string_view hostPath);
