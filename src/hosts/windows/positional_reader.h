// Reads of a file the DOS services hold open, at given positions and from
// any thread (positional_reader.cpp), without windows.h in the header.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/positional_reader.h"

// A reader of its own of the file open on the DOS handle, or nullptr when
// none is open there or Windows gives no second file object on it.
std::unique_ptr<PositionalReader> ReaderOfHostFile(uint16_t handle);
