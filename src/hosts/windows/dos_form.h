// Paths handed out by the Windows host, in the DOS set.
#pragma once

#include <string>

// The DOS-set form of an existing path: every component that the DOS set
// can hold as it stands, every other one by its 8.3 alias (which Windows
// resolves back to it), so that the path opens again. A component without
// an alias gets its best fit.
std::string DosFormOfPath(const std::wstring& path);
