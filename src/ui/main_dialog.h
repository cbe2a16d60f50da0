// The program's only dialog.
#pragma once

#include "platform/win16.h"

constexpr int IdUnzip = 1;
constexpr int IdClose = 2;
constexpr int IdInfoText = 101;
constexpr int IdOverwriteCheck = 102;
constexpr int IdCommandText = 103;
constexpr int IdHelp = 104;
constexpr int IdFolderEdit = 106;
constexpr int IdStatusLine = 109;
constexpr int IdRunCheck = 111;
constexpr int IdAbout = 112;
constexpr int IdRunUtility = 113;

// The most characters the folder field takes.
constexpr int FolderEditLimit = 260;

BOOL MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// An installer's dialog fixes its folder and its command, so a front end
// that drives the dialog for its user (the unattended command line) says
// beforehand what it needs instead: the folder to unzip into in place of a
// private one (Windows set; a folder the user keeps, or "." for a listing),
// and whether the command runs. Nothing given: a private folder, and the
// command runs.
void ChooseInstallerFolder(const char* folder, bool runCommand);
