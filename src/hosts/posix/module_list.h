// The modules of the host: files that a running process has mapped as code
// (its executable or a loaded library), for GetModuleHandle.
#pragma once

#include <string>

#include "platform/win16.h"

// The spelling that GetModuleHandle was given for a module handle it
// returned, or nullptr when the handle is not one of those.
const std::string* ModuleSpelling(HMODULE module);

// Forgets the gathered list, so that the next look-up reads /proc again.
void RefreshModuleList();
