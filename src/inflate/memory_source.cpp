/*
 * Lends the decoder successive pieces of one memory block.
 */
#include "inflate/memory_source.h"

int32_t MemorySource::Refill(InputStage& stage) {
    const auto count = static_cast<uint16_t>(left_ < piece_ ? left_ : piece_);
    stage.inNext = next_;
    stage.inAvailable = count;
    next_ += count;
    left_ -= count;
    // Zero, once nothing is left, tells RefillInput the input has ended.
    return count;
}
