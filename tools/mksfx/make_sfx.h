// Making a self-extractor: the stub image, the settings block when there
// are settings, then the archive rewritten for the stub, with the stub's
// locator record filled in and the header CRC-32 written last.
#pragma once

#include <string>

#include "folder_zip.h"
#include "settings_block.h"

struct SfxRequest {
    std::string input;   // a ZIP file or a folder
    std::string output;
    std::string stub;
    Settings settings;
    bool probeEndRecord = true;
    int level = DefaultLevel;  // for a folder's files
};

// The longest stub taken: the header is read whole, by mksfx and by the stub.
constexpr uint64_t StubSizeLimit = 64 << 20;

// Writes the self-extractor, or refuses and leaves no output file.
void MakeSelfExtractor(const SfxRequest& request);
