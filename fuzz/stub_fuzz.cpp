// The whole self-extractor on arbitrary bytes: start-up, header and
// settings checks, the dialog and a headless unzip over an in-memory tree
// (see stub_harness.h for what every run must hold to).
//
// An input is a mode byte and what a self-extractor holds after its stub:
//
//   mode bit 0 clear:  2 bytes settings length L (little-endian), then the
//                      settings block (L bytes) and the archive. The record
//                      is filled as mksfx fills it: HeaderLength and
//                      SettingsOffset from L, EndRecordOffset at the last
//                      end-record signature (0 with bit 3), the header's
//                      CRC-32 computed, so that the input gets past the
//                      header check.
//                      With L's top bit set, the L & 7FFFh bytes are the
//                      settings' strings as they stand (folder, command,
//                      marks such as "utf8" or "installer", message, each
//                      ending in NUL), which the harness deflates into the
//                      block.
//   mode bit 0 set:    16 bytes HeaderCrc, HeaderLength, SettingsOffset,
//                      EndRecordOffset as the record holds them, then the
//                      rest of the file: the checks see the input's own
//                      fields.
//   bit 1  the overwrite check box is cleared (questions are asked)
//   bit 2  the unzip goes to the folder the program proposes, not C:\OUT
//   bit 4  the long-name services are missing
//   bit 5  the run-after check box stays as offered
//   bit 6  Unzip is pressed twice
//   bit 7  the program runs on Windows 3.0, which has no in-use check (else 95)
//
// The answers to the questions come from the input's last four bytes (the
// low two bits of each); bit 2 of the last byte makes the decoder work code
// by code, without its fast path.
// With SFX_FUZZ_VERBOSE set, each run prints its message boxes and the files
// it left (for looking into a finding).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/little_endian.h"
#include "formats/locator_record.h"
#include "formats/zip_records.h"
#include "raw_deflate.h"
#include "stub_harness.h"

namespace {

constexpr uint8_t KeepHeaderFields = 0x01;
constexpr uint8_t OverwriteCleared = 0x02;
constexpr uint8_t ProposedFolder = 0x04;
constexpr uint8_t NoProbe = 0x08;
constexpr uint8_t WithoutLongNames = 0x10;
constexpr uint8_t RunAfter = 0x20;
constexpr uint8_t Twice = 0x40;
constexpr uint8_t Windows30 = 0x80;
constexpr uint8_t CodeByCode = 0x04;  // in the last byte
constexpr size_t AnswerBytes = 4;
constexpr uint16_t PlainSettings = 0x8000;  // in the settings length

// Where the last end-record signature of the archive starts, as an offset
// in the file; 0 when there is none.
uint32_t LastEndRecord(const std::vector<uint8_t>& file, size_t archiveStart) {
    for (size_t i = file.size(); i >= archiveStart + 4; --i) {
        if (Get32(&file[i - 4]) == EndRecordSignature) {
            return static_cast<uint32_t>(i - 4);
        }
    }
    return 0;
}

void PrintOutcome(const StubOutcome& outcome) {
    std::printf("dialog %s, %d unzips, %d failed (text slot %d), exit code %u\n",
                outcome.dialogOpened ? "opened" : "not opened", outcome.unzips, outcome.failedUnzips,
                outcome.lastFailureSlot, outcome.exitCode);
    for (const std::string& box : outcome.boxes) {
        std::printf("box: %s\n", box.c_str());
    }
    for (const auto& [path, node] : outcome.tree->Tree()) {
        std::printf("%s %s %zu\n", node.folder ? "folder" : "file", path.c_str(), node.data.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    const size_t fieldBytes = (mode & KeepHeaderFields) ? 16 : 2;
    if (size < 1 + fieldBytes) {
        return 0;
    }
    StubRun run;
    run.ownFile = FuzzStubImage();
    const size_t stubSize = run.ownFile.size();
    run.ownFile.insert(run.ownFile.end(), data + 1 + fieldBytes, data + size);
    if (mode & KeepHeaderFields) {
        run.record = {{}, Get32(data + 1), Get32(data + 5), Get32(data + 9), Get32(data + 13)};
        std::memcpy(run.ownFile.data() + FuzzStubRecordAt + LocatorCrcOffset, data + 1, 16);
    } else {
        const uint16_t field = static_cast<uint16_t>(data[1] | (data[2] << 8));
        size_t settings = std::min<size_t>(field & ~PlainSettings, size - 3);
        if (field & PlainSettings) {
            const auto at = run.ownFile.begin() + static_cast<std::ptrdiff_t>(stubSize);
            const std::vector<uint8_t> packed = RawDeflate(std::vector<uint8_t>(data + 3, data + 3 + settings));
            run.ownFile.erase(at, at + static_cast<std::ptrdiff_t>(settings));
            run.ownFile.insert(run.ownFile.begin() + static_cast<std::ptrdiff_t>(stubSize),
                               packed.begin(), packed.end());
            settings = packed.size();
        }
        run.record.headerLength = static_cast<uint32_t>(stubSize + settings);
        run.record.settingsOffset = settings != 0 ? static_cast<uint32_t>(stubSize) : 0;
        run.record.endRecordOffset = (mode & NoProbe) ? 0 : LastEndRecord(run.ownFile, stubSize + settings);
        SealFuzzImage(run.ownFile, run.record);
    }
    run.overwrite = !(mode & OverwriteCleared);
    run.proposedFolder = (mode & ProposedFolder) != 0;
    run.withoutLongNames = (mode & WithoutLongNames) != 0;
    run.runAfter = (mode & RunAfter) != 0;
    run.twice = (mode & Twice) != 0;
    run.windowsVersion = (mode & Windows30) ? 0x0003 : 0x5F03;
    run.codeByCode = (data[size - 1] & CodeByCode) != 0;
    static const char* const words[] = {"yes", "no", "ok", "cancel"};
    for (size_t i = size > AnswerBytes ? size - AnswerBytes : 0; i < size; ++i) {
        run.answers.push_back(words[data[i] & 3]);
    }
    const StubOutcome outcome = RunStub(run);
    static const bool verbose = std::getenv("SFX_FUZZ_VERBOSE") != nullptr;
    if (verbose) {
        PrintOutcome(outcome);
    }
    return 0;
}
