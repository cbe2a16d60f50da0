// The dialog template's block: the start-up copies the built-in template
// into a zero-filled global block of this size, and the dialog manager's
// parser never reads past it (the block's size is not recorded with it).
#pragma once

#include <cstddef>

constexpr size_t DialogTemplateBlockSize = 1024;
