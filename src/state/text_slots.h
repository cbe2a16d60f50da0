// The numbered texts. TextSlot(n) is valid only after LoadTexts
// (startup/text_block.h) has filled the text block.
#pragma once

enum TextSlotNumber : int {
    AbortQuestion = 0,
    FileInUse = 1,
    UnzipAborted = 2,
    RunFailed = 3,
    FolderChangeFailed = 4,
    OverwriteQuestion = 5,
    NoFolder = 6,
    TempSuffix = 8,
    TempVariable = 9,
    UnzipDone = 10,
    InfoPrompt = 11,
    UtilityName = 12,
    ExtensionsSection = 13,
    RunCheckCaption = 14,
    UtilityMissing = 16,
    CreateFailed = 17,
    MethodUnsupported = 18,
    CrcMismatch = 19,
    ZipHeaderInvalid = 20,
    FolderCreateFailed = 21,
    UnzippingStatus = 22,
    WriteFailed = 23,
    ReadFailed = 24,
    IoFailed = 25,
    HelpText = 26,
    ZipChanged = 27,
    AboutText = 28,
    DialogTemplate = 31,
};

// The address of slot n inside textBlock (for slot 31, the dialog template).
// No range check: every caller passes a constant.
const char* TextSlot(int n);
