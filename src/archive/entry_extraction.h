// Turning one local header into a file under the unzip-to folder.
#pragma once

#include <cstdint>

uint16_t BuildTargetPath();
void PassOverLongName();
void MakeFolderEntry();
uint16_t InUseCheck();
uint16_t CreateFolders();
// Forgets the folders the last entry found or made (a new walk begins).
void ForgetKnownFolders();
uint16_t ConfirmOverwrite();
void ExtractEntry();
void CreateOutputFile();
