// The raw deflate decoder (RFC 1951: no zlib or gzip wrapper).
#pragma once

#include <cstdint>

enum InflateResult : uint16_t {
    InflateOk = 0,
    InflateDataError = 1,
    InflateFormatError = 2,
};

// Decodes one stream from the input stage into the sliding window and on
// through DrainWindow. The caller has set up both stages and the mode.
uint16_t InflateStream();
