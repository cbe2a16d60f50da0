// The files that this unzip wrote: each new file that the host's DOS
// services made and closed since the unzip began, by its identity (a volume and a file number on
// it: a POSIX device and inode, a Windows volume serial and file index).
// A rename over the target keeps the identity, so the record holds the
// final file, whatever name it was written under.
//
// WinExec takes a program from the current folder only when it is one of
// these: the unzip-to folder may be a shared one, where a file by the name
// of the archive's own program may be anybody's.
#pragma once

#include <cstdint>

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
};

// Records a file that the host wrote and closed.
void RememberWrittenFile(const FileIdentity& identity);

// Whether the file of this identity is one that the host wrote.
bool WrittenHere(const FileIdentity& identity);

// Whether any file is recorded (before the first, no file need be looked
// at to know it was not written here).
bool AnyFileWritten();

// An unzip begins (PlatformNotifyUnzipStarting): the files of an earlier
// one are forgotten. Inode numbers are taken again once a file is gone.
void ForgetWrittenFiles();
