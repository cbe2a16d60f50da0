// One life of the self-extractor in process, over an in-memory file tree:
// the start-up on a given own file, then a headless unzip. Shared by the
// fuzz targets, which call it for each input.
//
// Every run is checked, and a failed check ends the process with a report
// on standard error (a finding):
//  - nothing is made or written outside the unzip folder (ConfinedDosServices);
//  - no program is started unless the run-after check box was left checked
//    or the file is an installer, whose unzips go to the folder it made;
//  - the walk makes progress: the reads and seeks on the tree stay within a
//    bound proportional to the own file's size;
//  - nothing leaks: after a normal life no file handle or search is open and
//    only the blocks that the process's end reclaims are live; after any
//    life, once those are freed, no block is;
//  - every failure is told: a start-up that never opens the dialog has shown
//    a message, every unzip shows one (its result or what stopped it), and
//    a failure gives an exit code other than 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_dos_services.h"
#include "state/own_locator_record.h"

// The stub image the fuzz build puts before the settings block and the
// archive: a few bytes with the locator record (placeholders) at
// FuzzStubRecordAt. Also the stub that mksfx is given.
constexpr size_t FuzzStubRecordAt = 16;
std::vector<uint8_t> FuzzStubImage();

struct StubRun {
    std::vector<uint8_t> ownFile;      // the whole self-extractor
    LocatorRecord record{};            // the stub's own record, as loaded
    bool overwrite = true;             // the overwrite check box stays checked
    bool proposedFolder = false;       // unzip into the proposed folder, not C:\OUT
    bool runAfter = false;             // the run-after check box stays as offered
    bool twice = false;                // press Unzip a second time
    bool withoutLongNames = false;
    bool codeByCode = false;           // the decoder without its fast path
    uint32_t windowsVersion = 0x5F03;
    std::vector<std::string> answers;  // "yes", "no", "ok", "cancel"
};

struct StubOutcome {
    bool dialogOpened = false;
    int unzips = 0;                    // walks started
    int failedUnzips = 0;              // walks that ended the dialog
    std::string unzipFolder;           // the folder field's text at the last walk's start
    std::vector<std::string> boxes;    // every message box's text
    std::string lastFailure;           // the message that ended the last failed walk
    int lastFailureSlot = -1;          // its text slot, when it is one of the walk's
    uint16_t exitCode = 0;             // what the process would exit with
    MemoryDosServices* tree = nullptr; // the tree as the run left it
};

// The record's fields written into the image's record, the CRC-32 last, as
// mksfx would for an image whose header is [0, headerLength).
void SealFuzzImage(std::vector<uint8_t>& image, LocatorRecord& record);

StubOutcome RunStub(const StubRun& run);
