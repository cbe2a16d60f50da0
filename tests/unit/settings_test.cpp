// The settings block: four strings in one raw deflate stream before the
// archive.
#include "startup/settings.h"

#include "platform/charsets.h"
#include "startup_fixture.h"

namespace {

// The decoded content: the strings, each with its NUL.
Bytes Strings(std::initializer_list<std::string> strings) {
    Bytes content;
    for (const std::string& s : strings) {
        content.insert(content.end(), s.begin(), s.end());
        // An empty string still adds its NUL, so four empty strings decode to four bytes.
        content.push_back(0);
    }
    return content;
}

// Load covers the plain case and returns what Catch reports: 0 when LoadSettings returns normally,
// AbortFail when it unwinds. Tests that alter the image or arm a hook between the steps go through
// the same calls themselves.
class SettingsTest : public StartupTest {
protected:
    // Lays out a file with this block, makes it the own file and loads it.
    int16_t Load(const Bytes& block) {
        Image image = MakeImage(200, 50, block);
        OpenAsOwnFile(image.bytes);
        image.SetAsOwn();
        return Catch(LoadSettings);
    }
};

TEST_F(SettingsTest, NoBlockLeavesEverythingEmptyWithoutTouchingTheFile) {
    state.selfHandle = 0;  // any access would fail
    SetOwnRecord(0, 5000, 0, 0);
    EXPECT_EQ(Catch(LoadSettings), 0);
    EXPECT_STREQ(state.unzipFolder, "");
    EXPECT_STREQ(state.runCommand, "");
    EXPECT_EQ(state.startupMessage, nullptr);
    EXPECT_TRUE(backend.boxes.empty());
}

TEST_F(SettingsTest, TheFourStringsGoToTheirFields) {
    struct Case {
        Bytes content;
        std::string folder;
        std::string command;
        std::string message;  // empty: no block allocated
    };
    // The longest strings accepted; one character more in any of them is refused further down.
    // Together they decode to 261 + 100 + 1 + 514 = 876 bytes, within the 1000 allowed.
    const std::string folder(260, 'f');
    const std::string command(99, 'c');
    const std::string message(513, 'm');
    const Case cases[] = {
        {Strings({"C:\\GAMES", "setup.exe", "unused", "Welcome"}), "C:\\GAMES", "setup.exe",
         "Welcome"},
        {Strings({"", "readme.exe", "", ""}), "", "readme.exe", ""},
        {Strings({folder, command, "", message}), folder, command, message},
    };
    for (const Case& c : cases) {
        // Without a reset, a folder left by the first row would show up in the second, which
        // expects none.
        ResetExtractorState();
        // Taken before the load, so an unchanged count for an empty message also shows that
        // decoding left no block of its own behind.
        uint32_t blocks = LiveAllocationCount();
        ASSERT_EQ(Load(RawDeflate(c.content)), 0);
        EXPECT_EQ(state.unzipFolder, c.folder);
        EXPECT_EQ(state.runCommand, c.command);
        if (c.message.empty()) {
            EXPECT_EQ(state.startupMessage, nullptr);
            EXPECT_EQ(LiveAllocationCount(), blocks);
        } else {
            ASSERT_NE(state.startupMessage, nullptr);
            EXPECT_EQ(state.startupMessage, c.message);
            // The message is a local block that outlives LoadSettings. It is freed here, and the
            // pointer cleared so that the next reset does not meet a freed block.
            LocalFree(state.startupMessage);
            state.startupMessage = nullptr;
        }
    }
    EXPECT_TRUE(backend.boxes.empty());
}

// The third string's "utf8" mark makes both sets UTF-8 (the folder and the
// command arrive as bytes, and the dialog's conversions leave them so); an
// empty string, or marks without it, keep the classic sets.
TEST_F(SettingsTest, TheUtf8MarkMakesBothSetsUtf8) {
    const struct {
        std::string marks;
        CharsetMode mode;
    } cases[] = {{"", CharsetMode::Classic},
                 {"installer", CharsetMode::Classic},
                 {"utf8x", CharsetMode::Classic},
                 {"utf8", CharsetMode::Utf8},
                 {"installer utf8", CharsetMode::Utf8}};
    const std::string folder = "C:\\" "\xD0\x97\xD0\xB0" "\\" "\xE6\x97\xA5";  // C:\За\日
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        ResetExtractorState();
        ASSERT_EQ(Load(RawDeflate(Strings({folder, "", c.marks, ""}))), 0);
        EXPECT_EQ(CurrentCharsetMode(), c.mode);
        EXPECT_EQ(state.unzipFolder, folder);
        char shown[PathBufferSize];
        OemToAnsi(state.unzipFolder, shown);
        EXPECT_EQ(shown == folder, c.mode == CharsetMode::Utf8);
        SetCharsetMode(CharsetMode::Classic);
    }
}

TEST_F(SettingsTest, BytesAfterTheStreamAreIgnored) {
    Bytes block = RawDeflate(Strings({"D:\\OUT", "", "", ""}));
    // The extra bytes count towards the block's length, but the deflate stream marks its own end
    // and decoding stops there.
    block.insert(block.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Load(block), 0);
    EXPECT_STREQ(state.unzipFolder, "D:\\OUT");
}

// A block that the build step would never write is a damaged header: it is
// never copied past a field or read past its areas.
TEST_F(SettingsTest, ABlockThatDoesNotFitIsAHeaderCorrupt) {
    struct Case {
        const char* what;
        Bytes block;
    };
    // The stream itself is valid and trailing bytes are ignored, so the length of 1001 is the only
    // thing wrong with this block.
    Bytes tooLong = RawDeflate(Strings({"", "", "", ""}));
    tooLong.resize(1001, 0);
    // The first three rows exceed one field by one character and stay far below 1000 decoded
    // bytes. The row that decodes too far has short first, second and fourth strings: 1 + 1 + 996
    // + 4 = 1002 bytes.
    const Case cases[] = {
        {"folder over 260", RawDeflate(Strings({std::string(261, 'f'), "", "", ""}))},
        {"command over 99", RawDeflate(Strings({"", std::string(100, 'c'), "", ""}))},
        {"message over 513", RawDeflate(Strings({"", "", "", std::string(514, 'm')}))},
        {"three strings", RawDeflate(Strings({"C:\\X", "run", "third"}))},
        {"no NUL at the end", RawDeflate({'C', 0, 0, 0, 'W'})},
        {"decodes past 1000 bytes", RawDeflate(Strings({"", "", std::string(995, 't'), "msg"}))},
        {"block over 1000 bytes", tooLong},
        {"not deflate", Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        ResetExtractorState();
        backend.boxes.clear();
        EXPECT_EQ(Load(c.block), AbortFail) << c.what;
        ExpectOnlyBox(HeaderCorruptText);
        // No message block may be left in the state when the load is refused.
        EXPECT_EQ(state.startupMessage, nullptr) << c.what;
    }
}

TEST_F(SettingsTest, ABlockOfLengthZeroIsAHeaderCorrupt) {
    Image image = MakeImage(200, 50);
    OpenAsOwnFile(image.bytes);
    // The block now starts where the header ends, so it is announced but has no bytes. That
    // differs from having no block at all, which is accepted.
    image.settingsOffset = image.headerLength;
    image.SetAsOwn();
    EXPECT_EQ(Catch(LoadSettings), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

TEST_F(SettingsTest, ABlockCutShortIsAHeaderCorrupt) {
    Image image = MakeImage(200, 50, RawDeflate(Strings({"C:\\X", "", "", ""})));
    // The file loses the header's last byte and all that follows, while the image's recorded
    // lengths stay as they were, so the block cannot be read in full.
    image.bytes.resize(image.headerLength - 1);
    OpenAsOwnFile(image.bytes);
    image.SetAsOwn();
    EXPECT_EQ(Catch(LoadSettings), AbortFail);
    ExpectOnlyBox(HeaderCorruptText);
}

// Stored blocks decode without a single table, so the only allocation is
// the startup message's block.
TEST_F(SettingsTest, AFailedMessageBlockIsNotEnoughMemory) {
    Bytes block = RawDeflate(Strings({"", "", "", "Hello"}), Z_NO_COMPRESSION);
    Image image = MakeImage(200, 50, block);
    OpenAsOwnFile(image.bytes);
    image.SetAsOwn();
    // Armed last, so that allocations made while building and opening the image cannot use up the
    // count. The next one, inside LoadSettings, fails.
    FailNthAllocation(1);
    EXPECT_EQ(Catch(LoadSettings), AbortFail);
    ExpectOnlyBox(NotEnoughMemoryText);
    EXPECT_EQ(state.startupMessage, nullptr);
}

}  // namespace
