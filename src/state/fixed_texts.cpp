/*
 * Plain constants, so a failure can be reported even while the text block is being loaded. Three
 * hold printf-style placeholders that callers must match in order.
 */
#include "state/fixed_texts.h"

const char ProgramTitle[] = "Orvane Self-Extractor";
const char HeaderCorruptText[] =
    "Orvane Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char NotEnoughMemoryText[] = "not enough memory";
const char WindowTitleFormat[] = "%s - %s";
const char AlreadyUnzippedText[] = "%s was already unzipped; the later entry of that name was passed over";
const char PassedOverCountFormat[] = "%s; %d passed over: their names land on a file already unzipped";
