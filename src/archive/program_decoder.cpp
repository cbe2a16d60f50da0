#include "archive/program_decoder.h"

Decoder programDecoder;
