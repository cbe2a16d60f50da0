// The program's source of an entry's compressed bytes: the own file, from
// where the archive walk left it, as far as the local header's compressed
// size reaches.
#pragma once

#include "inflate/decoder.h"

// Reads chunks of 2048 bytes, or what remains of the entry when that is
// less, from selfHandle into the input stage. The remaining count is the
// local header's compressedSize itself, counted down here; at 0 the file
// is not touched. A short or failed read ends the unzip with the message
// that names the own file (it unwinds; it never returns SourceFailed).
InflateSource& OwnFileSource();
