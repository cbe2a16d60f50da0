// mksfx on arbitrary bytes taken as a ZIP archive: it either refuses, or
// writes a self-extractor that its own --info accepts and whose archive the
// stub's walk reads from start to end, whose extra fields are whole records
// and nothing else, so that no reader misreads one. No input may crash it or end it
// with anything but a refusal, and the heap it takes at its peak is bounded
// by a small multiple of the input's size plus a constant (any single
// allocation also by -malloc_limit_mb, fuzz/run-short.sh).
//
// Files go to a scratch folder of this process (under TMPDIR), the stub is
// the fuzz build's small image, and the settings are fixed: a folder, a
// command and a message, so that the settings block is there to be read.
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/little_endian.h"
#include "formats/locator_record.h"
#include "make_sfx.h"
#include "refusal.h"
#include "sfx_info.h"
#include "state/text_slots.h"
#include "stub_harness.h"
#include "zip_directory.h"

namespace {

struct Scratch {
    std::string folder;
    std::string zip, sfx, stub;

    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mksfx-fuzz.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        zip = folder + "/in.zip";
        sfx = folder + "/out.sfx";
        stub = folder + "/stub";
        Write(stub, FuzzStubImage());
        // --info prints what it finds; nobody reads it here.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            std::abort();
        }
    }
    ~Scratch() {
        std::remove(zip.c_str());
        std::remove(sfx.c_str());
        std::remove(stub.c_str());
        rmdir(folder.c_str());
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// The heap in use, and its peak since the last reset, from the sanitizer's
// allocation hooks. Counted from the hooks' installation, so a block made
// before it and released later takes the count below zero: it is signed.
int64_t heapInUse = 0;
int64_t heapPeak = 0;

void CountAllocation(const volatile void*, size_t size) {
    heapInUse += static_cast<int64_t>(size);
    heapPeak = std::max(heapPeak, heapInUse);
}

void CountRelease(const volatile void* block) {
    heapInUse -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

// mksfx holds the archive and what it writes from it; the rest (the
// settings, the stub harness's tree and texts) is a constant.
constexpr size_t HeapPerInputByte = 8;
constexpr size_t HeapConstant = 16u << 20;

void CheckHeapPeak(int64_t atStart, size_t inputSize) {
    const auto used = static_cast<size_t>(heapPeak - atStart);
    if (used > HeapPerInputByte * inputSize + HeapConstant) {
        Finding("mksfx took " + std::to_string(used) + " bytes of heap for " + std::to_string(inputSize) +
                " bytes of input");
    }
}

// Whether an extra field is a run of whole records (a 16-bit id, a 16-bit
// size, that many bytes), its last one ending where the field ends.
bool WholeRecords(Bytes extra) {
    size_t at = 0;
    while (at < extra.size()) {
        if (at + 4 > extra.size() || at + 4 + Get16(&extra[at + 2]) > extra.size()) {
            return false;
        }
        at += 4 + Get16(&extra[at + 2]);
    }
    return true;
}

void CheckExtraFields(const std::string& sfx) {
    const InputFile file(sfx);
    const ZipDirectory directory = ReadZipDirectory(file, sfx);
    for (const ZipEntry& entry : directory.entries) {
        if (!WholeRecords(entry.extra) || !WholeRecords(entry.localExtra)) {
            Finding("an extra field of the self-extractor mksfx wrote is not whole records");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    static const int hooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
    (void)hooked;
    heapPeak = heapInUse;
    const int64_t atStart = heapInUse;
    Scratch::Write(scratch.zip, std::vector<uint8_t>(data, data + size));
    std::remove(scratch.sfx.c_str());
    SfxRequest request;
    request.input = scratch.zip;
    request.output = scratch.sfx;
    request.stub = scratch.stub;
    request.settings = {"C:\\OUT", "SETUP.EXE", "Welcome", ""};
    try {
        MakeSelfExtractor(request);
    } catch (const Refusal&) {
        if (std::ifstream(scratch.sfx).good()) {
            Finding("a refusal left an output file");
        }
        CheckHeapPeak(atStart, size);
        return 0;
    }
    CheckHeapPeak(atStart, size);
    if (PrintSfxInfo(scratch.sfx) != 0) {
        Finding("--info does not accept the self-extractor mksfx wrote");
    }
    CheckExtraFields(scratch.sfx);

    std::ifstream in(scratch.sfx, std::ios::binary);
    StubRun run;
    run.ownFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const uint8_t* record = run.ownFile.data() + FuzzStubRecordAt;
    run.record = {{}, Get32(record + LocatorCrcOffset), Get32(record + LocatorHeaderLengthOffset),
                  Get32(record + LocatorSettingsOffsetOffset), Get32(record + LocatorEndRecordOffsetOffset)};
    const StubOutcome outcome = RunStub(run);
    if (!outcome.dialogOpened) {
        Finding("the stub refuses the self-extractor mksfx wrote: " +
                (outcome.boxes.empty() ? std::string() : outcome.boxes.back()));
    }
    // The data are copied as they stand, so a damaged entry may fail its
    // CRC-32 or not fit the tree; the records themselves must all be read.
    switch (outcome.lastFailureSlot) {
    case ZipHeaderInvalid:
    case ReadFailed:
    case IoFailed:
    case MethodUnsupported:
        Finding("the stub's walk stops in the archive mksfx wrote: " + outcome.lastFailure);
    default:
        break;
    }
    return 0;
}
