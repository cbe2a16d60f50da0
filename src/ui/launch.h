// Starting other programs: the run-after command and the archive utility.
#pragma once

#include <cstdint>

int16_t ChangeToFolder(const char* folder);
uint16_t LaunchCommand(const char* command);
uint16_t RunArchiveUtility();
void RunAfterUnzip();
