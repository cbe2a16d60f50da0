// The program's sink of decoded and copied bytes: the output file, with the
// message pump after every write.
#pragma once

#include "inflate/decoder.h"

// Writes each stage to outHandle, then checks the write and pumps the
// queue (CheckOutputWrite): a failed or short write, or a confirmed abort,
// unwinds with AbortFail. It never returns false.
InflateSink& OutputFileSink();
