/*
 * Holds constant message and title texts.
 */
#include "startup/fixed_texts.h"

const char ProgramTitle[] = "Orvane Self-Extractor";
// Also shown, with ExitNoMemory, when CheckHeader or InitExtractor cannot allocate.
const char HeaderCorruptText[] =
    "Orvane Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char NotEnoughMemoryText[] = "not enough memory";
const char WindowTitleFormat[] = "%s - %s";
