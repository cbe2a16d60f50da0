// The headless backend: scripted actions and answers, and a JSON-lines
// transcript of everything a user would see (see docs/automation.md and
// script.h). The screen is 640 x 480 pixels.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string_view>

#include "platform/backend.h"

constexpr int HeadlessScreenWidth = 640;
constexpr int HeadlessScreenHeight = 480;

// Takes each line of the transcript, its line feed included, as it happens.
using TranscriptWriter = std::function<void(std::string_view line)>;

// A backend that runs script (its text) and hands its transcript to write.
// Malformed script lines are reported at once. An empty write keeps no
// transcript: the lines are not even made (the command line's runs, whose
// every entry would make one).
std::unique_ptr<Backend> CreateHeadlessBackend(std::string_view script, TranscriptWriter write);

// The same with the transcript written to a stream that outlives the
// backend (tests keep it in a string stream).
inline std::unique_ptr<Backend> CreateHeadlessBackend(std::string_view script, std::ostream& transcript) {
    return CreateHeadlessBackend(script, [&transcript](std::string_view line) {
        transcript << line;
        transcript.flush();
    });
}

// The backend as the environment asks for it: the script from the file
// SFX_SCRIPT names ("-": standard input), the transcript to the file
// SFX_TRANSCRIPT names, else to standard error. scriptRuns, when given, is
// set false when the script cannot run as written (a malformed line, a
// file that cannot be read); its problems are error events already.
std::unique_ptr<Backend> CreateHeadlessBackendFromEnvironment(bool* scriptRuns = nullptr);
