/*
 * Compares two byte runs front to back, stopping at the first mismatch; count 0 reads neither.
 */
#include "state/bytes_differ.h"

uint16_t BytesDiffer(const void* first, const void* second, uint16_t count) {
    const auto* a = static_cast<const uint8_t*>(first);
    const auto* b = static_cast<const uint8_t*>(second);
    for (uint16_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return 1;
        }
    }
    return 0;
}
