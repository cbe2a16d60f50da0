// Entry names that Windows cannot hold as plain files and folders.
#pragma once

#include <cstddef>
#include <string_view>

// False when the entry name (DOS set, "\" or "/" between its components)
// holds a ":" (a drive, or a stream of a file), a wildcard "?" or "*", or a
// component that names a device: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9,
// in any case, with any extension and with blanks before it ("nul .txt",
// "Com1.tar.gz", "aux."). Writing such a name would reach the device or
// the stream, not a file in the unzip-to folder.
bool WindowsHoldsEntryName(std::string_view name);

// The longest name that a folder of Windows' own file systems holds (NTFS,
// exFAT, FAT's long names): 255 UTF-16 units.
constexpr size_t WindowsLongestName = 255;

// Whether a component of the path (UTF-16, "\" or "/" between components)
// is longer than that. The host refuses to create a file or folder by
// such a path ("path not found", as Windows itself refuses it), whatever
// file system lies below, and the sinks of --list and --test mark it.
bool HoldsNameTooLongForWindows(std::wstring_view path);
