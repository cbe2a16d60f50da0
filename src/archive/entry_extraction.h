// Turning one local header into a file under the unzip-to folder.
#pragma once

#include <cstdint>

uint16_t BuildTargetPath();
void PassOverLongName();
uint16_t InUseCheck();
uint16_t CreateFolders();
uint16_t ConfirmOverwrite();
void ExtractEntry();
void CreateOutputFile();
