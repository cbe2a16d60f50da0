// The program's only dialog: it proposes an unzip-to folder, unzips on
// request, reports the count or "Unzip Aborted", runs the run-after command
// and offers Help, About, Close and the archive utility.
#include "ui/main_dialog.h"

#include "archive/archive_walk.h"
#include "fileio/file_layer.h"
#include "fileio/path_base_name.h"
#include "platform/host_services.h"
#include "platform/process_globals.h"
#include "state/bytes_differ.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"
#include "ui/launch.h"
#include "ui/progress.h"

namespace {

constexpr int WorkBufferSize = MessageTextSize;  // title, info text, result texts
constexpr int CaptionBufferSize = 100;  // the caption of the run-after check box
constexpr int HelpBufferSize = 300 + PathBufferSize;  // the help text (270 characters) and a base name
constexpr int WindowsFolderSize = 251;  // leaves room for "\TEMP"
constexpr int ShortCommandLength = 10;  // longer commands get a line of their own
constexpr uint16_t TempVariableLength = 5;

// Centres the dialog on the screen, in signed 16-bit arithmetic: a dialog
// larger than the screen lands at a negative position, halved toward zero.
void CentreDialog(HWND dialog) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    const int16_t x = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN) - rect.right + rect.left) / 2;
    const int16_t y = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN) - rect.bottom + rect.top) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// ownPath in its long form, in the Windows set.
void MakeOwnPathLong() {
    char copy[WorkBufferSize];
    lstrcpy(copy, state.ownPath);
    AnsiToOem(copy, copy);
    PathLongForm(state.ownPath, copy);
    OemToAnsi(state.ownPath, state.ownPath);
}

// The info text and the window title both name the program's base name.
void ShowOwnName(HWND dialog) {
    const char* baseName = PathBaseName(state.ownPath);
    char text[WorkBufferSize];
    wsprintf(text, sizeof text, TextSlot(InfoPrompt), baseName);
    SetDlgItemText(dialog, IdInfoText, text);
    wsprintf(text, sizeof text, WindowTitleFormat, ProgramTitle, baseName);
    SetWindowText(dialog, text);
}

// The value of the first environment string that begins with "TEMP=", case
// included, or nullptr. Strings are NUL-terminated; an empty one ends the
// block.
const char* FindTempValue() {
    for (const char* entry = GetDOSEnvironment(); *entry != 0; entry += lstrlen(entry) + 1) {
        if (BytesDiffer(entry, TextSlot(TempVariable), TempVariableLength) == 0) {
            return entry + TempVariableLength;
        }
    }
    return nullptr;
}

// The proposed folder, first rule that applies: the settings' folder; the
// TEMP value (cut to the buffer when longer); the Windows folder + "\TEMP".
// A Windows folder too long to hold "\TEMP" proposes nothing: the field
// stays empty rather than naming a folder the user does not have.
void ProposeFolder() {
    if (state.unzipFolder[0] == 0) {
        if (const char* value = FindTempValue()) {
            lstrcpyn(state.unzipFolder, value, sizeof state.unzipFolder);
        }
    }
    if (state.unzipFolder[0] != 0) {
        OemToAnsi(state.unzipFolder, state.unzipFolder);
        return;
    }
    const UINT length = GetWindowsDirectory(state.unzipFolder, WindowsFolderSize);
    if (length == 0 || length >= WindowsFolderSize) {
        state.unzipFolder[0] = 0;
        return;
    }
    lstrcat(state.unzipFolder, TextSlot(TempSuffix));
}

// With a run-after command the check box is checked and names it (a long
// command goes to a static text of its own); without one it is hidden.
void OfferRunAfter(HWND dialog) {
    if (state.runCommand[0] == 0) {
        ShowWindow(GetDlgItem(dialog, IdRunCheck), SW_HIDE);
        return;
    }
    OemToAnsi(state.runCommand, state.runCommand);
    SendDlgItemMessage(dialog, IdRunCheck, BM_SETCHECK, 1, 0);
    char caption[CaptionBufferSize];
    lstrcpyn(caption, TextSlot(RunCheckCaption), sizeof caption);
    if (lstrlen(state.runCommand) > ShortCommandLength) {
        SetDlgItemText(dialog, IdCommandText, state.runCommand);
    } else {
        lstrcat(caption, state.runCommand);
    }
    SetDlgItemText(dialog, IdRunCheck, caption);
}

// What the front end chose for an installer (ChooseInstallerFolder).
char chosenInstallerFolder[PathBufferSize];
bool installerRunsCommand = true;
const GlobalsReset globalsReset([] {
    chosenInstallerFolder[0] = 0;
    installerRunsCommand = true;
});

// An installer proposes the new folder it has just made (or the one that
// its front end chose), whose name the field shows and which cannot be
// changed; a folder that cannot be made ends the dialog with its message.
void ProposeInstallFolder(HWND dialog) {
    bool made = true;
    if (chosenInstallerFolder[0] != 0) {
        lstrcpy(state.unzipFolder, chosenInstallerFolder);
    } else {
        made = HostMakePrivateFolder(state.unzipFolder, sizeof state.unzipFolder);
        OemToAnsi(state.unzipFolder, state.unzipFolder);
    }
    if (!made) {
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(FolderCreateFailed), state.unzipFolder);
        state.exitCode = ExitNotCreated;
        MessageBox(dialog, state.messageText, ProgramTitle, MB_OK | MB_ICONHAND);
        EndDialog(dialog, 1);
        return;
    }
    SetDlgItemText(dialog, IdFolderEdit, state.unzipFolder);
    EnableWindow(GetDlgItem(dialog, IdFolderEdit), 0);
}

BOOL OnInitDialog(HWND dialog) {
    CentreDialog(dialog);
    MakeOwnPathLong();
    ShowOwnName(dialog);
    SendDlgItemMessage(dialog, IdFolderEdit, EM_LIMITTEXT, FolderEditLimit, 0);
    if (state.isInstaller) {
        ProposeInstallFolder(dialog);
    } else {
        ProposeFolder();
        SetDlgItemText(dialog, IdFolderEdit, state.unzipFolder);
    }
    state.dialogWindow = dialog;
    SendDlgItemMessage(dialog, IdOverwriteCheck, BM_SETCHECK, 1, 0);
    OfferRunAfter(dialog);
    if (state.isInstaller) {
        // The command is what an installer is for: it runs, whatever is
        // clicked, unless the front end chose otherwise for its user.
        SendDlgItemMessage(dialog, IdRunCheck, BM_SETCHECK, installerRunsCommand ? 1 : 0, 0);
        EnableWindow(GetDlgItem(dialog, IdRunCheck), 0);
    }
    return 1;  // the dialog manager gives the focus to the first control
}

// From the first Unzip on, Close is the default button for good.
void MakeCloseDefault(HWND dialog) {
    SendMessage(dialog, DM_SETDEFID, IdClose, 0);
    SendDlgItemMessage(dialog, IdUnzip, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    SendDlgItemMessage(dialog, IdClose, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
}

// One walk of the archive and its outcome: an abort ends the dialog (its
// message has been shown already); success shows the count and, when the
// run-after check box is checked, runs the command.
void UnzipAndReport(HWND dialog) {
    SetDlgItemText(dialog, IdStatusLine, "");
    state.filesUnzipped = 0;
    state.entriesPassedOver = 0;
    SetWalkDisplay(DialogWalkDisplay());
    const int16_t code = ExtractAll();
    SetDlgItemText(dialog, IdStatusLine, "");
    if (code != 0) {
        SetDlgItemText(dialog, IdStatusLine, TextSlot(UnzipAborted));
        EndDialog(dialog, 1);
        return;
    }
    char text[WorkBufferSize];
    wsprintf(text, sizeof text, TextSlot(UnzipDone), static_cast<int>(state.filesUnzipped));
    if (state.entriesPassedOver > 0) {
        char count[WorkBufferSize];
        lstrcpy(count, text);
        wsprintf(text, sizeof text, PassedOverCountFormat, count, static_cast<int>(state.entriesPassedOver));
    }
    SetDlgItemText(dialog, IdStatusLine, text);
    MessageBox(dialog, text, ProgramTitle, MB_OK);
    if (SendDlgItemMessage(dialog, IdRunCheck, BM_GETCHECK, 0, 0) != 0) {
        RunAfterUnzip();
    }
}

// Unzip: the Unzip button stays disabled while the walk runs, so a second
// unzip cannot start from the message pump. Each unzip records its own
// outcome; pressing it with no folder named is bad use.
void OnUnzip(HWND dialog) {
    MakeCloseDefault(dialog);
    EnableWindow(GetDlgItem(dialog, IdUnzip), 0);
    state.overwriteSilently = SendDlgItemMessage(dialog, IdOverwriteCheck, BM_GETCHECK, 0, 0) != 0;
    GetDlgItemText(dialog, IdFolderEdit, state.unzipFolder, PathBufferSize - 1);
    AnsiToOem(state.unzipFolder, state.unzipFolder);
    state.exitCode = ExitSuccess;
    if (state.unzipFolder[0] == 0) {
        state.exitCode = ExitBadUse;
        MessageBox(dialog, TextSlot(NoFolder), ProgramTitle, MB_OK | MB_ICONHAND);
    } else {
        UnzipAndReport(dialog);
    }
    EnableWindow(GetDlgItem(dialog, IdUnzip), 1);
}

// The Help button: the help text, which names the program's own file.
void ShowHelp() {
    char text[HelpBufferSize];
    wsprintf(text, sizeof text, TextSlot(HelpText), PathBaseName(state.ownPath));
    MessageBox(state.dialogWindow, text, ProgramTitle, MB_OK);
}

BOOL OnCommand(HWND dialog, WPARAM id) {
    switch (id) {
    case IdUnzip:
        OnUnzip(dialog);
        return 0;
    case IdClose:
        EndDialog(dialog, 1);
        return 1;
    case IdHelp:
        ShowHelp();
        return 0;
    case IdAbout:
        MessageBox(dialog, TextSlot(AboutText), ProgramTitle, MB_OK);
        return 0;
    case IdRunUtility:
        if (RunArchiveUtility() == 1) {
            EndDialog(dialog, 1);
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace

void ChooseInstallerFolder(const char* folder, bool runCommand) {
    lstrcpyn(chosenInstallerFolder, folder, sizeof chosenInstallerFolder);
    installerRunsCommand = runCommand;
}

BOOL MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, wParam);
    default:
        return 0;
    }
}
