#include "ui/output_file_sink.h"

#include "fileio/file_layer.h"
#include "state/extractor_state.h"
#include "ui/progress.h"

namespace {

// Holds nothing of its own: the file is the extractor state's.
class OutputFile final : public InflateSink {
public:
    bool Write(const uint8_t* bytes, uint16_t count) override {
        CheckOutputWrite(FileWrite(state.outHandle, bytes, count), count);
        return true;
    }
};

}  // namespace

InflateSink& OutputFileSink() {
    static OutputFile sink;
    return sink;
}
