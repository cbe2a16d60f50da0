// Starting other programs: the run-after command from the unzip-to folder,
// and the archive utility that the profile associates with ZIP files,
// handed the program's own file.
#include "ui/launch.h"

#include <cstring>

#include "fileio/file_layer.h"
#include "fileio/path_base_name.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/text_slots.h"

namespace {

constexpr int CommandLineSize = 262;
constexpr char UtilityKey[] = "zip";

uint16_t ShowUtilityMissing() {
    MessageBox(state.dialogWindow, TextSlot(UtilityMissing), ProgramTitle, MB_OK);
    return 0;
}

void ShowRunFailed(const char* command) {
    char text[MessageTextSize];
    wsprintf(text, sizeof text, TextSlot(RunFailed), command);
    MessageBox(state.dialogWindow, text, ProgramTitle, MB_OK);
}

// The program's own file as the utility's one argument: its short form,
// Windows set. Where there is no short form the long path stands there, in
// double quotes when it holds a blank, so that it stays one argument.
void OwnFileArgument(char (&argument)[PathBufferSize + 2]) {
    char dosPath[PathBufferSize];
    lstrcpy(dosPath, state.ownPath);
    AnsiToOem(dosPath, dosPath);
    char shortPath[PathBufferSize];
    PathShortForm(shortPath, dosPath);
    OemToAnsi(shortPath, shortPath);
    if (std::strchr(shortPath, ' ') == nullptr) {
        lstrcpy(argument, shortPath);
    } else {
        wsprintf(argument, sizeof argument, "\"%s\"", shortPath);
    }
}

}  // namespace

// Selects the drive named by the folder's first character, then makes the
// folder current: 0 when it is, -1 when that failed.
int16_t ChangeToFolder(const char* folder) {
    DriveSelect(folder);
    return DirChange(folder);
}

// 1 when the program was started; 0 after the error message.
uint16_t LaunchCommand(const char* command) {
    if (WinExec(command, SW_SHOWNORMAL) >= 32) {
        return 1;
    }
    state.exitCode = ExitNotStarted;
    ShowRunFailed(command);
    return 0;
}

// The profile's "zip" program, cut at its first blank, started with the
// program's own file as its argument. Shift held, no entry, or a program
// whose base name is the utility's own name give the not-found message.
uint16_t RunArchiveUtility() {
    if (GetKeyState(VK_SHIFT) < 0) {
        return ShowUtilityMissing();
    }
    char commandLine[CommandLineSize];
    if (GetProfileString(TextSlot(ExtensionsSection), UtilityKey, "", commandLine, CommandLineSize - 1) == 0) {
        return ShowUtilityMissing();
    }
    if (char* blank = std::strchr(commandLine, ' ')) {
        *blank = 0;
    }
    if (lstrcmpi(TextSlot(UtilityName), PathBaseName(commandLine)) == 0) {
        return ShowUtilityMissing();
    }
    char argument[PathBufferSize + 2];
    OwnFileArgument(argument);
    const size_t programLength = std::strlen(commandLine);
    if (programLength + 1 + std::strlen(argument) >= sizeof commandLine) {
        ShowRunFailed(commandLine);  // the command line would not fit
        return 0;
    }
    commandLine[programLength] = ' ';
    lstrcpy(commandLine + programLength + 1, argument);
    return LaunchCommand(commandLine);
}

// After a successful unzip with the run-after check box checked: the
// unzip-to folder becomes the current drive and directory and the command
// starts from there; the dialog then ends, whether or not it started. When
// the folder cannot be made current the command is not run and the dialog
// stays open.
void RunAfterUnzip() {
    if (ChangeToFolder(state.unzipFolder) != 0) {
        state.exitCode = ExitNotStarted;
        MessageBox(state.dialogWindow, TextSlot(FolderChangeFailed), ProgramTitle, MB_OK);
        return;
    }
    if (state.runCommand[0] != 0) {
        LaunchCommand(state.runCommand);
    }
    EndDialog(state.dialogWindow, 1);
}
