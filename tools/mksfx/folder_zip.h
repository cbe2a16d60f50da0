// Zipping a folder: every file and folder under it, in sorted order of
// their paths, files deflated, folders as directory entries, times as local
// DOS times, names in UTF-8 (flagged so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ZIP archive of the folder's contents, with paths relative to it.
// Refuses entries that are neither files nor folders (links, devices, ...),
// naming them, and files that cannot be read.
std::vector<uint8_t> ZipFolder(const std::string& folder);
