// The texts that stand apart from the text slots: stored as plain text,
// usable before the slots have been decoded.
#pragma once

extern const char ProgramTitle[];         // every message box's title
extern const char HeaderCorruptText[];
extern const char NotEnoughMemoryText[];
extern const char WindowTitleFormat[];    // "%s - %s"
// An entry whose target is a file this unzip wrote already, and the count
// of such entries after the count of files.
extern const char AlreadyUnzippedText[];
extern const char PassedOverCountFormat[];
