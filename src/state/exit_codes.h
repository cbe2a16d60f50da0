// The process's exit codes: what happened, for whoever started the
// program. The numbers follow Info-ZIP unzip where it has one for the same
// outcome; the others are our own and stay clear of its numbers.
//
// One code is recorded per run in ExtractorState::exitCode: the failure
// sites set it just before their message, each unzip starts again at
// ExitSuccess, and RunSelfExtractor returns what is recorded last.
#pragma once

#include <cstdint>

enum ExitCode : uint16_t {
    ExitSuccess = 0,        // the unzip completed, or the dialog was closed without a failure
    ExitPassedOver = 1,     // the unzip completed, but entries whose names land on a file it wrote were passed over
    ExitBadCrc = 2,         // an entry's data do not match its CRC-32
    ExitDamaged = 3,        // header corrupt, ZIP headers invalid, the archive not where it was
    ExitNoMemory = 4,       // a buffer could not be allocated
    ExitBadUse = 10,        // an unknown option, a missing value, no folder named
    ExitWriteFailed = 50,   // a write to an output file failed (disk full, size limit)
    ExitReadFailed = 51,    // the program's own file could not be read to its end
    ExitNotCreated = 60,    // an output file or a folder could not be created
    ExitNotStarted = 70,    // the run-after command (or another program) could not be started
    ExitAborted = 80,       // the user aborted the unzip or cancelled a question
    ExitUnsupported = 81,   // an entry's compression method is not stored or deflated
};

// Each code with a few words for the --help text.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};

inline constexpr ExitCodeMeaning ExitCodeMeanings[] = {
    {ExitSuccess, "done"},
    {ExitPassedOver, "done, some entries passed over"},
    {ExitBadCrc, "bad CRC"},
    {ExitDamaged, "damaged file"},
    {ExitNoMemory, "out of memory"},
    {ExitBadUse, "bad use"},
    {ExitWriteFailed, "write failed (disk full)"},
    {ExitReadFailed, "read failed"},
    {ExitNotCreated, "file or folder not created"},
    {ExitNotStarted, "command not started"},
    {ExitAborted, "aborted"},
    {ExitUnsupported, "unsupported method"},
};
