// The headless backend: scripted actions and answers, and a JSON-lines
// transcript of everything a user would see (see automation.md and
// script.h). The screen is 640 x 480 pixels.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "platform/backend.h"

constexpr int HeadlessScreenWidth = 640;
constexpr int HeadlessScreenHeight = 480;

// A backend that runs script (its text) and writes its transcript to
// transcript, which must outlive it. Malformed script lines are reported
// at once.
std::unique_ptr<Backend> CreateHeadlessBackend(std::string_view script, std::ostream& transcript);

// The backend as the environment asks for it: the script from the file
// SFX_SCRIPT names ("-": standard input), the transcript to the file
// SFX_TRANSCRIPT names, else to standard error.
std::unique_ptr<Backend> CreateHeadlessBackendFromEnvironment();
