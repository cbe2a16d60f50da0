// What the Windows host asks of kernel32, behind a narrow interface: plain
// strings in the program's character sets and fixed-width numbers, so that
// the files that speak for the 16-bit services (with our own Win16
// declarations) never meet windows.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace native {

// The program's own file, full path, in the DOS set; a component that the
// DOS set cannot hold is given by its 8.3 alias, so that it opens again.
std::string OwnFileName();

// The process environment in the DOS set: NUL-terminated strings, ended by
// an empty one. A value the DOS set cannot hold has its folders' aliases.
std::string EnvironmentBlock();

// SFX_WINDIR when it is set, else Windows' own directory; DOS set, with
// the aliases of the folders it cannot hold.
std::string WindowsDirectory();

// Windows' error mode (SEM_ flags), the previous one returned.
uint32_t ExchangeErrorMode(uint32_t mode);

// Whether the file at dosPath is in use by a program: a module loaded into
// this process, or a file that Windows refuses to open for writing with a
// sharing violation (a running program, a loaded library, a file another
// program holds open). A missing file or a folder is not in use.
bool FileInUse(const std::string& dosPath);

// The value of key in section of the profile (SFX_PROFILE when it is set,
// else win.ini, or what the registry maps it to), in the Windows set; false
// when there is none.
bool ProfileValue(const char* section, const char* key, std::string& ansiValue);

// Starts the command line (Windows set) with CreateProcess, handing it the
// program's full path and the program's own standard streams, without
// waiting: 33 on success, else the WinExec code (2 file not found, 3 path
// not found, 5 access denied, 8 out of memory, 11 not an executable).
// The program (".exe" completed where its name has no extension): from
// the current folder, which is the unzip-to folder, only a file that this
// unzip wrote (written_files.h), whether named bare or with a separator
// (".\setup.exe"), and any other file there is refused; a bare name else
// from the system folders and then the folders of PATH, never the folder
// of the program's own file, never the current one; a path from a root
// ("C:\X\Y.EXE", "\X\Y.EXE") as it stands.
uint16_t StartProgram(const std::string& ansiCommandLine, uint16_t showCommand);

// Waits for the program that StartProgram started last to end; its exit
// code. False when there is none, or it was waited for already.
bool WaitForStartedProgram(uint32_t& exitCode);
// An installer's private folder (private_folder.cpp): makes a new folder
// under the user's temporary folder and gives its path in the DOS set, or
// false with where it tried; removes it with everything below it, never
// following a link, and only while it is the folder that was made.
bool MakePrivateFolder(std::string& dosPath);
bool RemovePrivateFolder();

// The current directory, UTF-8.
std::string CurrentDirectory();

// A path the user gave (UTF-8) as the character sets carry it: see
// CarriedFormOfGivenPath.
std::string CarriedPath(const std::string& utf8Path);

// Whether a DOS-set path names a plain file that this unzip wrote
// (written_files.h), under any name Windows takes for it.
bool WroteInThisUnzip(const std::string& dosPath);

// The arguments of the command line after the program's name, UTF-8.
std::vector<std::string> Arguments();

}  // namespace native
