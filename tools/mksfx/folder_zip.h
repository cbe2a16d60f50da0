// Zipping a folder straight into the self-extractor: every file and folder
// under it, in sorted order of their paths, folders as folder entries,
// times as local DOS times. A file is deflated with libdeflate, or stored
// when deflating does not make it smaller.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "stub_names.h"
#include "zip_writer.h"

struct FolderEntry {
    std::string path;  // relative to the folder, "/"-separated
    bool isFolder;
    struct stat info;  // of what a link points to
};

// libdeflate's levels; the default, measured on the bench trees, is faster than
// zip -r at its default and no larger than zip -9.
constexpr int LowestLevel = 1;
constexpr int HighestLevel = 12;
constexpr int DefaultLevel = 7;

// The folder's contents, symbolic links followed (a link's entry is what it
// points to); a link that points nowhere, in a loop, or to something that
// is neither a file nor a folder is passed over with a warning. Refuses
// other entries that are neither files nor folders (devices, pipes, ...),
// naming them.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The entries' names as they came, for StubNames.
std::vector<NameSource> FolderNames(const std::vector<FolderEntry>& entries);

// Writes the entries, under the names given (in the DOS set), at the
// compression level given. Refuses files that cannot be read.
void ZipFolder(const std::string& folder, const std::vector<FolderEntry>& entries,
               const std::vector<std::string>& names, int level, ZipWriter& writer);
