#include "archive/own_file_source.h"

#include "fileio/file_layer.h"
#include "platform/win16.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/text_slots.h"

namespace {

// Holds nothing of its own: what it reads and how much is left are the
// extractor state's. The header is packed as the archive stores it, so the
// count is read and written by value, never through a reference that may
// be misaligned.
class OwnFile final : public InflateSource {
public:
    int32_t Refill(InputStage& stage) override {
        const uint32_t remaining = state.localHeader.compressedSize;
        if (remaining == 0) {
            return 0;
        }
        const uint16_t chunk = remaining > StageChunk ? StageChunk : static_cast<uint16_t>(remaining);
        const int32_t got = FileRead(state.selfHandle, stage.inBuffer, chunk);
        if (got != chunk) {
            wsprintf(state.messageText, sizeof state.messageText, TextSlot(ReadFailed), state.ownPath);
            FatalMessage(state.messageText, ExitReadFailed);
        }
        state.localHeader.compressedSize = remaining - chunk;
        stage.inNext = stage.inBuffer;
        stage.inAvailable = chunk;
        return chunk;
    }
};

}  // namespace

InflateSource& OwnFileSource() {
    static OwnFile source;
    return source;
}
