// The unzip folder as the command line names it: where the files go, as
// the user's system spells a full path.
#pragma once

#include <string>

// The full path of a DOS-form folder (DOS set; empty: the current folder),
// in UTF-8 on one line: on a POSIX host the host path made absolute by its
// spelling, on Windows the long form that the file layer gives (the folder
// as it stands when there is none, as for a folder not made yet).
std::string ShownUnzipFolder(const char* dosFolder);
