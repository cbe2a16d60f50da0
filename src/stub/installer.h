// The end of an installer's run. An installer (a file marked "installer")
// unzips into a new private folder that its dialog made, runs its command
// from there, waits for it, and removes the folder and everything in it.
#pragma once

// After the dialog of an installer: waits for the command that the unzip
// started, if it started one, and removes the private folder unless
// keepFolder. Only a kept folder may be left to a command not waited for
// (!wait): a folder to be removed outlives its command. Returns the run's
// exit code: the command's when it was waited for (what the host reports
// of it), else code, the program's own (a failed or aborted unzip, a dialog
// closed before it unzipped). For any other file, returns code at once.
int FinishInstaller(int code, bool keepFolder, bool wait);
