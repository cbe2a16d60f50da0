// Notifications from the host services to the active backend, for what a
// user would see that does not pass through the window system, and from the
// core to the host.
#pragma once

#include "platform/win16.h"

struct LateFileFailure;  // host_services.h

// A program was started (or not) by WinExec: the command line as given, the
// current directory at the time (host form) and WinExec's result.
void PlatformNotifyExec(const char* commandLine, const char* directory, UINT result);

// An unzip begins: the host gathers anew what it keeps for one unzip, so
// that every entry of the unzip is checked against the same list of loaded
// modules, and the next unzip against a fresh one; the files that an
// earlier unzip wrote are forgotten (written_files.h). unzipFolder is the
// folder the user chose (DOS set; empty: the current folder), which the host
// resolves once: below it, it follows no link.
void PlatformNotifyUnzipStarting(const char* unzipFolder = "");

// The unzip is over, however it ended: the host lets go of what it held
// for it (the folders it kept from being swapped, say).
void PlatformNotifyUnzipEnded();

// Before the walk ends, however it ends: the output files that the host
// completes behind the walk are complete. False with failure filled in when
// one of them could not be completed.
bool PlatformAwaitOutputFiles(LateFileFailure& failure);

// The unzip stopped inside a file (a write failure, an abort) and is about
// to close the handle: a file that replaces an existing one is dropped at
// that close, so the file that was there stays as it was.
void PlatformNotifyFileAbandoned(uint16_t handle);

// The file that the next create makes is to hold size bytes, as the
// archive's local header says (0: not said). A hint only, which the host
// may use to reserve the file's space at once: whatever the file then
// holds, every write and the close give their true results.
void PlatformNotifyFileExpected(uint32_t size);
