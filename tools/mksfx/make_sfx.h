// Making a self-extractor: the stub image, the settings block when there
// are settings, then the archive rewritten for the stub, with the stub's
// locator record filled in and the header CRC-32 written last.
#pragma once

#include <string>

#include "folder_zip.h"
#include "settings_block.h"

// The character set of the names and settings (--charset).
enum class Charset {
    Chosen,  // the DOS set when everything fits it, else UTF-8
    Dos,     // the DOS set, refusing what it cannot hold
    Utf8,
};

struct SfxRequest {
    std::string input;   // a ZIP file or a folder
    std::string output;
    std::string stub;
    Settings settings;
    bool probeEndRecord = true;
    int level = DefaultLevel;  // for a folder's files
    Charset charset = Charset::Chosen;
    bool installer = false;    // unzip into a fresh private folder, run, wait, clean up
    bool showProgress = true;  // on a terminal
    bool guessUtf8Names = true;  // a ZIP's unflagged names that are well-formed UTF-8 are read so
};

// The longest stub taken: the header is read whole, by mksfx and by the stub.
constexpr uint64_t StubSizeLimit = 64 << 20;

// What went into a self-extractor, for mksfx's last line.
struct SfxSummary {
    uint64_t entries;   // files and folders
    uint64_t bytesIn;   // the entries' sizes, unzipped
    uint64_t bytesOut;  // the self-extractor's
    bool utf8;          // it runs with the UTF-8 character sets
};

// Writes the self-extractor, or refuses and leaves no output file.
SfxSummary MakeSelfExtractor(const SfxRequest& request);
