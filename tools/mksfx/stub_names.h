// The entries' names as the stub will write them. The stub reads a name in
// the DOS set, joins it to the unzip-to folder, makes the folders on the way
// under that DOS form, and opens the file through the Windows set
// (DOS → Windows → DOS): a name is written as it stands only when that round
// trip gives it back unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct NameSource {
    std::string stored;               // the bytes of the name as they came
    std::optional<std::string> utf8;  // the name in UTF-8, when it came so
    bool isFolder;                    // a folder entry: the stub creates nothing for it
};

struct NameRules {
    bool fromFolder;          // the names are a folder's files (not a ZIP's entries)
    std::string unzipFolder;  // the proposed unzip-to folder, in UTF-8; "" when none
};

// The name as it may be shown in a message on a UTF-8 terminal, on one line.
std::string ShownName(const NameSource& source);

// The names in the DOS set, in the order given. Refuses, naming every such
// entry, names with characters the DOS set lacks or that the round trip
// changes, names with characters DOS does not allow (":", "*", "?") or
// control characters (C0 and DEL, which a terminal would act on), a
// backslash in a folder's file name, and two files that would be written
// to one target. Warns on standard error about files the stub will pass over:
// a ".." in the path, a target too long for its paths.
std::vector<std::string> StubNames(const std::vector<NameSource>& sources, const NameRules& rules,
                                   const std::string& what);
