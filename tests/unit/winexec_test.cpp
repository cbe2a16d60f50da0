// WinExec: splitting, search order, no shell, error results, notification.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_events.h"
#include "platform/win16.h"
#include "scratch_folder.h"

// Stands in for the backend's notification: records each call.
struct ExecNotice {
    // Strings of its own, so a test can compare them after WinExec has returned, whatever became
    // of the caller's buffers.
    std::string commandLine;
    std::string directory;
    UINT result;
};
static std::vector<ExecNotice> notices;

// Stays outside the unnamed namespace: with internal linkage it could not satisfy the platform
// code's call.
void PlatformNotifyExec(const char* commandLine, const char* directory, UINT result) {
    notices.push_back({commandLine, directory, result});
}

namespace {

class WinExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change, because the current directory and PATH belong to the whole
        // process and TearDown must put both back for the next test.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        const char* path = std::getenv("PATH");
        // Copied at once, since a later setenv may invalidate the pointer getenv gave.
        previousPath = path ? path : "";
        notices.clear();
    }
    void TearDown() override {
        std::filesystem::current_path(previousDirectory);
        setenv("PATH", previousPath.c_str(), 1);
    }

    // A program that writes its arguments, one a line, to the file `output`
    // in the current directory, prefixed by `tag`.
    void MakeProgram(const std::string& path, const std::string& tag) {
        // The script writes under another name and then renames, so Output, which polls for the
        // file's existence, cannot read it half written.
        ScratchFolder::WriteFile(path,
                                 "#!/bin/sh\n{ echo " + tag + "; for a in \"$@\"; do echo \"[$a]\"; done; } > output.tmp\n"
                                 "mv output.tmp output\n");
        chmod(path.c_str(), 0755);
    }

    // Waits for the started program's output.
    std::string Output() {
        // WinExec does not wait for the program, hence the polling, for up to 500 × 10 ms = 5 s. A
        // test that starts several programs must remove the file in between, or the earlier output
        // would be read again.
        for (int i = 0; i < 500 && !std::filesystem::exists(folder / "output"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ScratchFolder::ReadFile(folder / "output");
    }

    ScratchFolder folder;
    std::filesystem::path previousDirectory;
    std::string previousPath;
};

TEST_F(WinExecTest, QuotedArgumentsReachTheProgram) {
    MakeProgram(folder / "prog", "cwd");
    // On the line itself, \" stands for a plain quote inside an argument and "" for an empty
    // argument that must not be dropped.
    const char* line = "./prog plain \"two words\" a\\\"b \"\" last";
    EXPECT_GE(WinExec(line, SW_SHOWNORMAL), 32u);
    EXPECT_EQ(Output(), "cwd\n[plain]\n[two words]\n[a\"b]\n[]\n[last]\n");
    ASSERT_EQ(notices.size(), 1u);
    // The notice carries the line as given, before any splitting.
    EXPECT_EQ(notices[0].commandLine, line);
    EXPECT_EQ(notices[0].directory, folder.Path());
    EXPECT_GE(notices[0].result, 32u);
}

// A bare name is looked up on PATH only, never in the current directory
// (an empty folder in PATH stands for none); a name with a separator is
// taken as it stands, relative to the current directory.
TEST_F(WinExecTest, BareNameOnPathOnlyNameWithSeparatorAsItStands) {
    std::filesystem::create_directory(folder / "bin");
    MakeProgram(folder / "bin/prog", "path");
    MakeProgram(folder / "prog", "cwd");
    // The leading colon makes an empty entry, which a POSIX search takes as the current directory;
    // the "cwd" program there must not be picked. The old PATH stays at the end because the script
    // itself needs mv.
    setenv("PATH", (":" + (folder / "bin") + ":" + previousPath).c_str(), 1);
    EXPECT_GE(WinExec("prog", SW_SHOWNORMAL), 32u);
    EXPECT_EQ(Output(), "path\n");
    std::filesystem::remove(folder / "output");

    // The last two go through bin and back out, so they reach the "cwd" program, and the backslash
    // form must count as having separators too.
    for (const char* line : {"./prog", "bin/../prog", "bin\\..\\prog"}) {
        EXPECT_GE(WinExec(line, SW_SHOWNORMAL), 32u) << line;
        EXPECT_EQ(Output(), "cwd\n") << line;
        std::filesystem::remove(folder / "output");
    }
    EXPECT_GE(WinExec("bin/prog", SW_SHOWNORMAL), 32u);
    EXPECT_EQ(Output(), "path\n");
    std::filesystem::remove(folder / "output");

    setenv("PATH", ":", 1);
    EXPECT_EQ(WinExec("prog", SW_SHOWNORMAL), 2u) << "not in the current directory";
}

TEST_F(WinExecTest, QuotedProgramNameAndDosPath) {
    std::filesystem::create_directory(folder / "my tools");
    MakeProgram(folder / "my tools/run me", "quoted");
    // The quotes keep the blanks in the folder and program names together. The drive letter is
    // dropped and backslashes become slashes, for the program as well as for its argument.
    std::string dosForm = "\"C:" + folder.Path() + "\\my tools\\run me\" C:\\X\\Y.ZIP";
    for (char& c : dosForm) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_GE(WinExec(dosForm.c_str(), SW_SHOWNORMAL), 32u);
    EXPECT_EQ(Output(), "quoted\n[/X/Y.ZIP]\n");
}

TEST_F(WinExecTest, NoShellRunsNoSecondCommand) {
    MakeProgram(folder / "prog", "once");
    // A shell would act on each of these signs. Here the line is split at blanks alone, so
    // "a;touch" stays one argument.
    EXPECT_GE(WinExec("./prog a;touch semicolon ; touch b $(touch dollar) `touch backquote` && touch and | touch pipe",
                      SW_SHOWNORMAL),
              32u);
    EXPECT_EQ(Output(),
              "once\n[a;touch]\n[semicolon]\n[;]\n[touch]\n[b]\n[$(touch]\n[dollar)]\n[`touch]\n"
              "[backquote`]\n[&&]\n[touch]\n[and]\n[|]\n[touch]\n[pipe]\n");
    // The files that the touch commands would have made in the current directory, had any of them
    // run.
    for (const char* name : {"semicolon", "b", "dollar", "backquote", "and", "pipe", "dollar)"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST_F(WinExecTest, FailuresGiveCodesBelow32) {
    setenv("PATH", (folder / "empty").c_str(), 1);
    ScratchFolder::WriteFile(folder / "data.txt", "not a program");
    // The literal is split because the hex escape would otherwise take in the E that follows it.
    ScratchFolder::WriteFile(folder / "garbage", "\x7F" "ELF broken");
    chmod((folder / "garbage").c_str(), 0755);
    struct Case {
        std::string line;
        UINT expected;
    };
    // The bare data.txt gives 2 although it lies in the current directory, as PATH alone is
    // searched. With a separator it is found but has no execute permission, giving 5. The garbage
    // file has that permission, so it gets as far as being loaded, giving 11.
    const Case cases[] = {
        {"no-such-program", 2},
        {"", 2},
        {folder / "missing-folder/prog", 3},
        {"data.txt", 2},
        {"./data.txt", 5},
        {"./garbage", 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.expected) << c.line;
    }
    // A failed call is notified as well, even one with an empty line.
    ASSERT_EQ(notices.size(), std::size(cases)) << "one notice per call";
    EXPECT_EQ(notices[0].result, 2u);
}

}  // namespace
