// The single process-wide record that every subsystem shares.
#pragma once

#include <cstdint>

#include "platform/win16.h"
#include "startup/exit_codes.h"

constexpr int PathBufferSize = 262;     // 261 characters and the NUL
constexpr int CommandBufferSize = 100;  // 99 characters and the NUL
constexpr int StartupMessageSize = 514; // 513 characters and the NUL
constexpr int MessageTextSize = 500;
constexpr int TextBlockSize = 2972;

#pragma pack(push, 1)
// The fixed part of a local file header after its signature, exactly as the
// archive stores it (little-endian), so that one read fills it.
struct LocalHeader {
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;            // DOS packed time
    uint16_t date;            // DOS packed date
    uint32_t crc32;
    uint32_t compressedSize;  // also the entry's input bytes not yet read
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeader) == 26);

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
    char entryPath[PathBufferSize];         // DOS set
    char entryPathDisplay[PathBufferSize];  // Windows set
    LocalHeader localHeader;
    uint32_t runningCrc;
    char* textBlock;                        // TextBlockSize bytes
    char messageText[MessageTextSize];
    ExitCode exitCode;                      // what the process will exit with
};

extern ExtractorState state;

// Puts the record back to its start-up values (tests run many lives in one
// process).
void ResetExtractorState();
