// The Windows stub's console. It is a Windows program, which Windows starts
// without a console of its own: its command line prints through the
// standard handles its parent handed over (a pipe, a file, NUL), else
// through the console of the parent (cmd.exe, PowerShell) it attaches to. Started
// with neither (from Explorer, a shortcut), it tells what the command line
// would have printed in a message box.
#pragma once

#ifdef _WIN32

#include <string>

// Keeps the standard streams whose handles lead somewhere, and opens the
// others on the parent's console when there is one (AttachConsole). True
// when standard output or standard error now leads somewhere.
bool AttachParentConsole();

// A message box titled "Orvane Self-Extractor" with text (UTF-8), with the
// stop icon when it tells an error.
void ShowInMessageBox(const std::string& text, bool error);

#endif
