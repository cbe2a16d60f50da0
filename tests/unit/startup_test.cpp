// The start-up sequence, run on this test program's own file: bare, it is a
// stub whose locator record has never been filled in; sealed here, it is a
// sound self-extractor without settings and without an archive probe.
#include "startup/startup.h"

#include <cstdlib>

#include "fileio/file_layer.h"
#include "platform/charsets.h"
#include "platform/message_queue.h"
#include "platform/process_globals.h"
#include "platform/written_files.h"
#include "startup_fixture.h"

namespace {

class StartupSequenceTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        CleanUpExtractor();  // the sequence allocates its own decoder buffers
        unsetenv("SFX_WINVER");
    }

    // Fills in the own record as the build step would for this program's
    // file taken whole as the header.
    void SealOwnFile() {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto first = std::search(file.begin(), file.end(), std::begin(LocatorSignature),
                                 std::end(LocatorSignature));
        ASSERT_NE(first, file.end());
        uint32_t crc = SealHeader(file, static_cast<size_t>(first - file.begin()));
        SetOwnRecord(crc, static_cast<uint32_t>(file.size()), 0, 0);
    }
};

const std::vector<int> TemplateOrder = {101, 105, 106, 102, 111, 1, 113, 2, 104, 112, 103, 109};

TEST_F(StartupSequenceTest, AnUnfilledRecordShowsHeaderCorruptAndNoDialog) {
    EXPECT_EQ(RunSelfExtractor(1), ExitDamaged);
    ExpectOnlyBox(HeaderCorruptText);
    EXPECT_EQ(backend.events, std::vector<std::string>{"box"});
}

TEST_F(StartupSequenceTest, ASoundFileOpensTheDialogAndCleansUp) {
    SealOwnFile();
    EXPECT_EQ(RunSelfExtractor(1), 0);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(backend.events, std::vector<std::string>{"dialog"});
    EXPECT_EQ(backend.dialogControlIds, TemplateOrder);
    EXPECT_EQ(state.selfHandle, 0);
    EXPECT_EQ(programDecoder.slidingWindow.windowBuffer, nullptr);
    EXPECT_EQ(programDecoder.inputStage.inBuffer, nullptr);
    EXPECT_EQ(programDecoder.outputStage.outBuffer, nullptr);
    EXPECT_EQ(LiveAllocationCount(), 1u) << "only the text block stays";
    EXPECT_NE(std::string(state.ownPath).find("startup_test"), std::string::npos)
        << state.ownPath;
}

// Allocations in order: the header block, the window, the two stages, the
// text block (each a header corrupt), then the decoder's tables; every one
// exits with the memory code.
TEST_F(StartupSequenceTest, AFailedAllocationEndsTheProgramWithItsMessage) {
    SealOwnFile();
    for (uint32_t n = 1; n <= 6; ++n) {
        backend.boxes.clear();
        backend.events.clear();
        ResetExtractorState();
        FailNthAllocation(n);
        EXPECT_EQ(RunSelfExtractor(1), ExitNoMemory) << "allocation " << n;
        ExpectOnlyBox(n <= 5 ? HeaderCorruptText : NotEnoughMemoryText);
        EXPECT_EQ(backend.events, std::vector<std::string>{"box"}) << "allocation " << n;
        CleanUpExtractor();  // an unwind leaves the clean-up to the end of the process
        if (state.textBlock != nullptr) {
            LocalFree(state.textBlock);
            state.textBlock = nullptr;
        }
    }
}

TEST_F(StartupSequenceTest, TheVersionSetsOneFlagAtMost) {
    struct Case {
        const char* version;
        uint16_t isWin31;
        uint16_t isWin95;
    };
    const Case cases[] = {{"0x0A03", 1, 0}, {"0x5F03", 0, 1}, {"0x0003", 0, 0}, {"0x0A04", 0, 0}};
    for (const Case& c : cases) {
        ResetExtractorState();
        setenv("SFX_WINVER", c.version, 1);
        RunSelfExtractor(1);
        EXPECT_EQ(state.isWin31, c.isWin31) << c.version;
        EXPECT_EQ(state.isWin95, c.isWin95) << c.version;
    }
    unsetenv("SFX_WINVER");
}

TEST_F(StartupSequenceTest, AnOwnFileThatCannotBeOpenedIsAHeaderCorrupt) {
    lstrcpy(state.ownPath, "/no/such/folder/self.exe");
    EXPECT_EQ(Catch(OpenOwnFile), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
    EXPECT_EQ(state.selfHandle, 0);
}

// The one reset gives a test the globals of a fresh process, in the rooms
// it links: what a run left behind in the state, the queue, the character
// sets, the file layer, the record of files written and the allocation
// hook is gone.
TEST(ProcessGlobals, OneResetPutsBackWhatARunLeft) {
    state.exitCode = ExitAborted;
    state.overwriteSilently = 0;
    SetCharsetMode(CharsetMode::Utf8);
    Window window;
    PostMessage(&window, WM_CHAR, 'x', 0);
    LastDosError = 5;
    RememberWrittenFile({1, 2});
    FailNthAllocation(1);
    ResetProcessGlobals();
    EXPECT_EQ(state.exitCode, ExitSuccess);
    EXPECT_EQ(state.overwriteSilently, 1);
    EXPECT_EQ(CurrentCharsetMode(), CharsetMode::Classic);
    MSG message;
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(LastDosError, 0);
    EXPECT_FALSE(AnyFileWritten());
    void* block = LocalAlloc(LPTR, 16);
    EXPECT_NE(block, nullptr);
    LocalFree(block);
}

}  // namespace
