// The stored method: an entry's bytes copied unchanged from the decoder's
// source through its output stage to its sink, without the window or the
// bit reader.
#pragma once

struct Decoder;

// Copies until the source has no more (or the sink takes no more). The
// caller has set the stages up (StartFileStream) and writes the last,
// partly filled stage itself (WriteLastStage).
void CopyStored(Decoder& decoder);
