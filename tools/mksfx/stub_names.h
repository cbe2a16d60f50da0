// The entries' names as the stub will write them.
//
// In a classic file the stub reads a name in the DOS set, joins it to the
// unzip-to folder, makes the folders on the way under that DOS form, and
// opens the file through the Windows set (DOS → Windows → DOS): a name is
// written as it stands only when that round trip gives it back unchanged.
// In a UTF-8 file both sets are UTF-8 and the names pass as they are.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct NameSource {
    std::string stored;               // the bytes of the name as they came
    std::optional<std::string> utf8;  // the name in UTF-8, when it came so
    bool isFolder;                    // a folder entry: the stub makes its folder
};

struct NameRules {
    bool fromFolder;          // the names are a folder's files (not a ZIP's entries)
    std::string unzipFolder;  // the proposed unzip-to folder, in UTF-8; "" when none
    bool utf8File;            // the names go in UTF-8 (else in the DOS set)
    bool windowsStub;         // names Windows takes for one are refused (else warned of)
};

// The name as it may be shown in a message on a UTF-8 terminal, on one line
// (bytes that are not UTF-8 as \xNN).
std::string ShownName(const NameSource& source);

// Whether a name needs more than the DOS set: characters that it lacks, or
// that change on the round trip through the Windows set.
bool NamesNeedUtf8(const std::vector<NameSource>& sources);

// The names as the self-extractor stores them (UTF-8 or the DOS set), in
// the order given. Refuses, naming the entries, names that the stub would
// not write as they stand (malformed UTF-8; in a classic file, characters
// that the DOS set lacks or that the round trip changes),
// names with characters DOS does not allow (":", "*", "?") or control
// characters (C0 and DEL, which a terminal would act on), a backslash in a
// folder's file name, two files that would be written to one target, a
// file and a folder of one name, and, for a Windows stub, names that are
// one after Windows' case folding or once trailing dots and blanks are
// dropped (for another stub that is a warning). Warns on standard error
// about files the stub will pass over (a ".." in the path) and targets too
// long for its file layer, which stop the unzip.
std::vector<std::string> StubNames(const std::vector<NameSource>& sources, const NameRules& rules,
                                   const std::string& what);
