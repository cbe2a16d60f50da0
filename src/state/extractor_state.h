// The single process-wide record that every subsystem shares.
#pragma once

#include <cstdint>

#include "formats/settings_limits.h"
#include "formats/zip_records.h"
#include "platform/win16.h"
#include "state/exit_codes.h"

constexpr int PathBufferSize = 262;     // 261 characters and the NUL
constexpr int CommandBufferSize = SettingsCommandLimit + 1;   // 100
constexpr int StartupMessageSize = SettingsMessageLimit + 1;  // 514
// Every text formatted with a path (a question, a message, the status line):
// the path's 261 characters and the slot's own text, at most 110 more.
constexpr int MessageTextSize = 500;
constexpr int TextBlockSize = 2972;

static_assert(SettingsFolderLimit < PathBufferSize);

// The fixed part of the entry's local header after its signature, exactly
// as the archive stores it, so that one read fills it. Its compressedSize
// counts down the entry's input bytes not yet read.
using LocalHeader = ZipLocalHeader;

struct ExtractorState {
    char ownPath[PathBufferSize];           // Windows set
    int16_t selfHandle;                     // own file, 0 when none
    int16_t outHandle;                      // output file, 0 when none
    HWND dialogWindow;                      // owner of every message box
    uint16_t isWin31;
    uint16_t isWin95;
    uint16_t overwriteSilently;
    char unzipFolder[PathBufferSize];
    char runCommand[CommandBufferSize];
    char* startupMessage;                   // 514-byte block, or nullptr
    uint32_t filesUnzipped;                 // 32 bits: an archive can hold more than 65535 entries
    uint32_t entriesPassedOver;             // entries whose target this unzip had written already
    char entryPath[PathBufferSize];         // DOS set
    char entryPathDisplay[PathBufferSize];  // Windows set
    LocalHeader localHeader;
    uint32_t runningCrc;
    char* textBlock;                        // TextBlockSize bytes
    char messageText[MessageTextSize];
    ExitCode exitCode;                      // what the process will exit with
    bool isInstaller;                       // marked "installer": a private folder, run, wait, clean up
    // A run that writes nothing (--list, --test) sets longTargetsGoOn: an
    // entry whose target is too long for the file layer, where an unzip
    // stops, then goes on under its target cut to fit, marked in
    // targetTooLong (the entry at hand) and counted in targetsTooLong.
    bool longTargetsGoOn;
    bool targetTooLong;
    uint32_t targetsTooLong;
};

extern ExtractorState state;

// Puts the record back to its start-up values (tests run many lives in one
// process).
void ResetExtractorState();
