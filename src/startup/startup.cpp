#include "startup/startup.h"

#include <cstring>

#include "archive/own_file_source.h"
#include "archive/program_decoder.h"
#include "data/text_table.h"
#include "fileio/file_layer.h"
#include "formats/dialog_template.h"
#include "inflate/crc32.h"
#include "platform/abort_frame.h"
#include "platform/process_globals.h"
#include "startup/header_check.h"
#include "startup/settings.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/own_locator_record.h"
#include "state/text_slots.h"
#include "ui/main_dialog.h"
#include "ui/output_file_sink.h"

namespace {

constexpr uint16_t Windows31 = 0x0A03;  // low word of GetVersion: 3.10
constexpr uint16_t Windows95 = 0x5F03;  // 3.95
static_assert(DialogTemplateLength <= DialogTemplateBlockSize, "the template must fit its block");

void ShowStartupMessage() {
    if (state.startupMessage == nullptr) {
        return;
    }
    MessageBox(nullptr, state.startupMessage, ProgramTitle, MB_OK);
    LocalFree(state.startupMessage);
    state.startupMessage = nullptr;
}

// The dialog is built from a copy of the template in a zero-filled global
// block. Without that block there is no dialog and no message either.
void RunMainDialog(HINSTANCE instance) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DialogTemplateBlockSize);
    if (block == nullptr) {
        return;
    }
    std::memcpy(GlobalLock(block), TextSlot(DialogTemplate), DialogTemplateLength);
    DialogBoxIndirect(instance, block, nullptr, MainDialogProc);
    GlobalFree(block);
}

void CloseFile(int16_t& handle) {
    if (handle != 0) {
        FileClose(handle);
        handle = 0;
    }
}

HINSTANCE ownInstance = 0;
const GlobalsReset globalsReset([] { ownInstance = 0; });

}  // namespace

// ownPath: the program's own file as the host names it, in its long form,
// in the Windows set.
void FindOwnPath() {
    GetModuleFileName(ownInstance, state.ownPath, PathBufferSize - 1);
    PathLongForm(state.ownPath, state.ownPath);
    OemToAnsi(state.ownPath, state.ownPath);
}

// The whole life of the program. Any failure while it initialises has been
// shown already when it unwinds here, and the program ends at once: no
// startup message, no dialog, no clean-up. The exit code is the outcome
// recorded last (exit_codes.h): the failure's, else that of the last unzip.
uint16_t RunSelfExtractor(HINSTANCE instance) {
    SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    auto version = static_cast<uint16_t>(GetVersion() & 0xFFFF);
    if (version == Windows31) {
        state.isWin31 = 1;
    }
    if (version == Windows95) {
        state.isWin95 = 1;
    }
    ownInstance = instance;
    FindOwnPath();

    if (Catch(InitExtractor) != 0) {
        return state.exitCode;
    }
    ShowStartupMessage();
    RunMainDialog(instance);
    CleanUpExtractor();
    return state.exitCode;
}

// Each step either succeeds or unwinds through FatalMessage. The three
// decoder buffers are all requested before the one test of them.
void InitExtractor() {
    BuildCrcTable();
    OpenOwnFile();
    const volatile LocatorRecord& record = OwnLocatorRecord();
    CheckHeader(record.headerLength, record.headerCrc, record);
    if (!AllocateDecoderBlocks(programDecoder)) {
        FatalMessage(HeaderCorruptText, ExitNoMemory);
    }
    ConnectProgramDecoder();
    LoadTexts();
    LoadSettings();
    ProbeEndRecord();
}

void ConnectProgramDecoder() {
    programDecoder.source = &OwnFileSource();
    programDecoder.sink = &OutputFileSink();
}

void OpenOwnFile() {
    int16_t handle = FileOpen(state.ownPath, OpenBinary);
    if (handle == -1) {
        HeaderCorrupt();
    }
    state.selfHandle = handle;
}

void CleanUpExtractor() {
    FreeDecoderBlocks(programDecoder);
    CloseFile(state.selfHandle);
    CloseFile(state.outHandle);
}
