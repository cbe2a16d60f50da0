// Turning one local header into a file under the unzip-to folder.
#pragma once

#include <cstdint>

// The answers of the steps of the decision chain. BuildTargetPath,
// CreateFolders, TargetNotUnzippedYet and ConfirmOverwrite answer whether
// the entry goes on;
// InUseCheck answers whether its target is in use, the other way round.
constexpr uint16_t EntryPassedOver = 0;
constexpr uint16_t EntryGoesOn = 1;
constexpr uint16_t TargetFree = 0;
constexpr uint16_t TargetInUse = 1;

uint16_t BuildTargetPath();
void PassOverLongName();
void MakeFolderEntry();
uint16_t InUseCheck();
uint16_t CreateFolders();
// Forgets the folders the last entry found or made (a new walk begins).
void ForgetKnownFolders();
uint16_t TargetNotUnzippedYet();
uint16_t ConfirmOverwrite();
void ExtractEntry();
void CreateOutputFile();
