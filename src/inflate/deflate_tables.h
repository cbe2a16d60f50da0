// The constant tables of RFC 1951 that the decoder builds its codes from.
#pragma once

#include <cstdint>

extern const uint16_t CodeLengthOrder[19];
// Length codes 257 to 285, and two invalid-code markers for 286 and 287.
extern const uint16_t LengthBase[31];
extern const uint16_t LengthExtraBits[31];
// Distance codes 0 to 29.
extern const uint16_t DistanceBase[30];
extern const uint16_t DistanceExtraBits[30];
