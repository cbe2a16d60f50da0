#include "parallel/entry_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"

namespace {

// The entry's data are read ahead in pieces of this size.
constexpr uint32_t ReadAheadBytes = 64 * 1024;
static_assert(ReadAheadBytes % StageChunk == 0);
static_assert(RunBytes % StageChunk == 0 && RunBytes > WindowSize);

// The entry's compressed bytes, read ahead and handed out in chunks of
// 2048 bytes (or what remains of the entry), as the walk's own reads take
// them: a chunk that the file does not hold whole fails where the walk's
// read of it would fail. Nothing is read once the job is cancelled.
class RangeSource final : public InflateSource {
public:
    RangeSource(PositionalReader& reader, uint8_t* buffer, const EntryJob& job)
        : reader_(reader), job_(job), buffer_(buffer), offset_(job.Plan().dataOffset),
          remaining_(job.Plan().header.compressedSize) {}

    int32_t Refill(InputStage& stage) override {
        if (failed_) {
            return SourceFailed;
        }
        if (remaining_ == 0 || job_.Cancelled()) {
            return 0;
        }
        const uint32_t chunk = std::min<uint32_t>(StageChunk, remaining_);
        if (available_ < chunk) {
            // Pieces and chunks start together: only a short read leaves
            // less than a chunk behind.
            const uint32_t want = std::min(ReadAheadBytes, remaining_);
            const int32_t got = shortRead_ ? 0 : reader_.ReadAt(offset_, buffer_, want);
            available_ = got < 0 ? 0 : static_cast<uint32_t>(got);
            offset_ += available_;
            next_ = buffer_;
            shortRead_ = available_ < want;
            if (available_ < chunk) {
                failed_ = true;
                return SourceFailed;
            }
        }
        stage.inNext = next_;
        stage.inAvailable = static_cast<uint16_t>(chunk);
        next_ += chunk;
        available_ -= chunk;
        remaining_ -= chunk;
        read_ += chunk;
        return static_cast<int32_t>(chunk);
    }

    bool Failed() const { return failed_; }
    uint32_t Read() const { return read_; }

private:
    PositionalReader& reader_;
    const EntryJob& job_;
    uint8_t* const buffer_;
    uint64_t offset_;
    uint32_t remaining_;
    const uint8_t* next_ = nullptr;
    uint32_t available_ = 0;
    bool shortRead_ = false;
    bool failed_ = false;
    uint32_t read_ = 0;
};

// Compares a decode's first window of output with what the worker's own
// decode gave; takes nothing more once a window's worth is compared or a
// byte differs.
class CompareSink final : public InflateSink {
public:
    explicit CompareSink(const uint8_t* expected) : expected_(expected) {}

    bool Write(const uint8_t* bytes, uint16_t count) override {
        const uint32_t n = std::min<uint32_t>(count, WindowSize - compared_);
        same_ = same_ && std::memcmp(bytes, expected_ + compared_, n) == 0;
        compared_ += n;
        return same_ && compared_ < WindowSize;
    }

    bool Same() const { return same_ && compared_ == WindowSize; }

private:
    const uint8_t* expected_;
    uint32_t compared_ = 0;
    bool same_ = true;
};

}  // namespace

struct EntryDecoding::Areas {
    // One decoder with its three blocks.
    struct Unit {
        Decoder decoder;
        std::vector<uint8_t> window = std::vector<uint8_t>(WindowBufferSize);
        std::vector<uint8_t> in = std::vector<uint8_t>(StageBufferSize);
        std::vector<uint8_t> out = std::vector<uint8_t>(StageBufferSize);
        std::vector<uint8_t> readAhead = std::vector<uint8_t>(ReadAheadBytes);

        Unit() {
            decoder.slidingWindow.windowBuffer = window.data();
            decoder.inputStage.inBuffer = in.data();
            decoder.outputStage.outBuffer = out.data();
        }
    };

    Unit main;
    Unit probe;  // the second decode of a longer stream's first window
    std::vector<uint8_t> pattern;
    std::vector<uint8_t> complement;
    std::vector<uint8_t> scratch;           // the run being filled
    uint32_t mainDirty = WindowBufferSize;  // the main window's bytes from pattern's first on that differ from it
};

EntryDecoding::EntryDecoding(const uint8_t* pattern) : areas_(std::make_unique<Areas>()) {
    areas_->pattern.assign(pattern, pattern + WindowBufferSize);
    areas_->complement.resize(WindowBufferSize);
    std::transform(pattern, pattern + WindowBufferSize, areas_->complement.begin(),
                   [](uint8_t byte) { return static_cast<uint8_t>(~byte); });
}

EntryDecoding::~EntryDecoding() = default;

namespace {

// The worker's sink: the output goes into runs, held back until the
// verdict is known, then queued.
class RunSink final : public InflateSink {
public:
    using Probe = bool (*)(void* context, const uint8_t* firstWindow);

    RunSink(EntryJob& job, RunBuffers& buffers, std::vector<uint8_t>& scratch, const RangeSource& source,
            Probe probe, void* context)
        : job_(job), buffers_(buffers), scratch_(scratch), source_(source), probe_(probe), context_(context) {
        // The run fills the worker's buffer; a full one is queued as it is
        // and the worker takes another, a short one is queued as a copy of
        // its own size and the buffer stays.
        if (scratch_.capacity() != RunBytes) {
            scratch_ = buffers_.Take();
        }
    }

    bool Write(const uint8_t* bytes, uint16_t count) override {
        if (job_.Cancelled()) {
            return false;
        }
        scratch_.insert(scratch_.end(), bytes, bytes + count);
        written_ += count;
        if (verdict_ == Verdict::Pending && !last_ && written_ >= WindowSize) {
            // The first window is out whole: the probe says whether it
            // depends on the window the stream started with.
            Decide(probe_(context_, scratch_.data()) ? Verdict::Ahead : Verdict::Walk);
            if (verdict_ == Verdict::Walk) {
                return false;
            }
        }
        if (scratch_.size() >= RunBytes) {
            return QueueRun();
        }
        return true;
    }

    // The calls that follow are the stream's last bytes.
    void LastStage() { last_ = true; }
    uint64_t Written() const { return written_; }
    Verdict Current() const { return verdict_; }

    void Decide(Verdict verdict) {
        verdict_ = verdict;
        job_.Decide(verdict);
    }

    bool QueueRun() {
        if (scratch_.empty()) {
            return true;
        }
        QueuedRun run;
        run.inputRead = source_.Read();
        if (scratch_.size() == RunBytes) {
            run.bytes = std::move(scratch_);
            scratch_ = buffers_.Take();
        } else {
            run.bytes.assign(scratch_.begin(), scratch_.end());
            scratch_.clear();
        }
        return job_.Queue(run);
    }

private:
    EntryJob& job_;
    RunBuffers& buffers_;
    std::vector<uint8_t>& scratch_;  // the run being filled
    const RangeSource& source_;
    Verdict verdict_ = Verdict::Pending;
    Probe probe_;
    void* context_;
    uint64_t written_ = 0;
    bool last_ = false;
};

}  // namespace

void EntryDecoding::Decode(EntryJob& job, EntryGroup& group, PositionalReader& reader) {
    Areas& areas = *areas_;
    Decoder& decoder = areas.main.decoder;
    RangeSource source(reader, areas.main.readAhead.data(), job);

    struct Probing {
        Areas* areas;
        EntryJob* job;
        PositionalReader* reader;
    } probing{&areas, &job, &reader};
    // The second decode of the first window, from a window of other bytes.
    const RunSink::Probe probe = [](void* context, const uint8_t* firstWindow) {
        const auto& p = *static_cast<Probing*>(context);
        Decoder& second = p.areas->probe.decoder;
        RangeSource again(*p.reader, p.areas->probe.readAhead.data(), *p.job);
        CompareSink compare(firstWindow);
        second.source = &again;
        second.sink = &compare;
        StartFileStream(second);
        std::memcpy(second.slidingWindow.windowBuffer, p.areas->complement.data(), WindowBufferSize);
        InflateStream(second);
        return compare.Same();
    };
    areas.scratch.clear();
    RunSink sink(job, group.buffers, areas.scratch, source, probe, &probing);

    decoder.source = &source;
    decoder.sink = &sink;
    StartFileStream(decoder);
    // The window back to the chosen bytes where the last stream wrote.
    std::memcpy(decoder.slidingWindow.windowBuffer, areas.pattern.data(), areas.mainDirty);
    InflateStream(decoder);
    // What the walk's decoder would hold in its window after the stream:
    // the whole window once the stream has filled it, else what the stream
    // put there from its start.
    const bool filled = sink.Written() + static_cast<uint32_t>(decoder.outputStage.outCount) >= WindowSize;
    const uint32_t windowBytes = filled ? WindowSize : decoder.slidingWindow.windowPos;
    // And what copies may have stored past the end.
    areas.mainDirty = filled ? WindowBufferSize : std::min<uint32_t>(WindowBufferSize, windowBytes + CopySlack);
    if (job.Cancelled() || sink.Current() == Verdict::Walk) {
        return;
    }
    const uint32_t wholeStagesCrc = decoder.runningCrc;
    sink.LastStage();
    WriteLastStage(decoder);
    if (sink.Current() == Verdict::Pending) {
        // Held whole: its CRC-32 says whether the chosen window was read.
        const bool sound = !source.Failed() && ~decoder.runningCrc == job.Plan().header.crc32;
        sink.Decide(sound ? Verdict::Ahead : Verdict::Walk);
        if (!sound) {
            return;
        }
    }
    if (!sink.QueueRun()) {
        return;
    }
    job.Finish(DecodedEnd{source.Failed(), source.Read(), wholeStagesCrc},
               decoder.slidingWindow.windowBuffer, windowBytes);
}
