// What mksfx shows while it works and when it is done. On a terminal, a
// long job shows how much of its input it has read, on one line redrawn at
// most four times a second; the line is cleared before anything else is
// printed and when the job ends. The summary is one line on standard output.
#pragma once

#include <cstdint>
#include <string>

// Starts the count of the input's bytes: `total` of them are to be read.
// The line is drawn only when `shown` and standard error is a terminal.
void StartReadProgress(uint64_t total, bool shown);

// Counts bytes of the input read (a file's bytes read again, as a large
// file that did not shrink is, count again; the line never passes 100%).
void CountRead(uint64_t bytes);

// Clears the line, if one is drawn; the count goes on.
void ClearReadProgress();

// A size as the summary shows it: "812 bytes", "4.2 kB", "97.5 MB", "1.23 GB".
std::string ShownSize(uint64_t bytes);
