// WinExec: splitting, which file is started (the process's own files from
// the current folder, else PATH), no shell, error results, notification,
// and the wait for the program started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fileio/file_layer.h"
#include "platform/host_services.h"
#include "platform/platform_events.h"
#include "platform/win16.h"
#include "platform/written_files.h"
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
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        const char* path = std::getenv("PATH");
        previousPath = path ? path : "";
        notices.clear();
        ForgetWrittenFiles();  // a new unzip: the files of the tests before are gone
    }
    void TearDown() override {
        std::filesystem::current_path(previousDirectory);
        setenv("PATH", previousPath.c_str(), 1);
    }

    // A program that writes its arguments, one a line, to the file `output`
    // in the current directory, prefixed by `tag`. Planted: put there by
    // somebody else; else written by this process, as an unzip writes its
    // files (through the file layer, which creates it new).
    enum Origin { Written, Planted };
    static void MakeProgram(const std::string& path, const std::string& tag, Origin origin = Written) {
        const std::string script =
            "#!/bin/sh\n{ echo " + tag + "; for a in \"$@\"; do echo \"[$a]\"; done; } > output.tmp\n"
            "mv output.tmp output\n";
        WriteAs(path, script, origin);
        chmod(path.c_str(), 0755);
    }

    static void WriteAs(const std::string& path, const std::string& content, Origin origin) {
        if (origin == Planted) {
            ScratchFolder::WriteFile(path, content);
            return;
        }
        const int16_t handle = FileOpen(path.c_str(), 0x8302);
        ASSERT_GE(handle, 5) << path;
        EXPECT_EQ(FileWrite(handle, content.data(), static_cast<uint32_t>(content.size())),
                  static_cast<int32_t>(content.size()));
        EXPECT_EQ(FileClose(handle), 0);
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

// A file of the current folder is started only when this process wrote
// it: a bare name then finds it before PATH, a relative name with a
// separator finds nothing else. Anybody else's file there is passed over
// for PATH (empty and relative folders of PATH stand for none), or refused.
TEST_F(WinExecTest, CurrentFolderOnlyForFilesWrittenHere) {
    std::filesystem::create_directory(folder / "bin");
    MakeProgram(folder / "bin/prog", "path", Planted);
    MakeProgram(folder / "prog", "planted", Planted);
    setenv("PATH", (":.:bin:" + (folder / "bin") + ":" + previousPath).c_str(), 1);
    struct Case {
        const char* line;
        std::string ran;  // the program's tag, or empty for none
        UINT result;      // when none ran
    };
    const Case planted[] = {
        {"prog", "path", 0}, {"./prog", "", 5}, {"bin/../prog", "", 5}, {"bin/prog", "", 5},
    };
    for (const auto& c : planted) {
        const UINT result = WinExec(c.line, SW_SHOWNORMAL);
        if (c.ran.empty()) {
            EXPECT_EQ(result, c.result) << c.line;
        } else {
            EXPECT_GE(result, 32u) << c.line;
            EXPECT_EQ(Output(), c.ran + "\n") << c.line;
            std::filesystem::remove(folder / "output");
        }
    }

    std::filesystem::remove(folder / "prog");
    MakeProgram(folder / "prog", "written");
    for (const char* line : {"prog", "./prog", "bin/../prog", "bin\\..\\prog"}) {
        EXPECT_GE(WinExec(line, SW_SHOWNORMAL), 32u) << line;
        EXPECT_EQ(Output(), "written\n") << line;
        std::filesystem::remove(folder / "output");
    }

    // A link to a file of ours is not that file; nor is a file that
    // someone else owns, whatever its identity.
    std::filesystem::create_symlink("prog", folder / "link");
    EXPECT_EQ(WinExec("./link", SW_SHOWNORMAL), 5u);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((folder / "prog").c_str(), 65534, 65534), 0);
        EXPECT_EQ(WinExec("./prog", SW_SHOWNORMAL), 5u) << "another user's file";
    }
}

// The file the command names is made executable when this process wrote
// it: x where r is, less the umask, the set-id bits gone. A planted file
// keeps its mode.
TEST_F(WinExecTest, OwnProgramMadeExecutable) {
    setenv("PATH", (folder / "empty").c_str(), 1);
    struct Case {
        mode_t mode;
        mode_t mask;
        mode_t expected;
    };
    const Case cases[] = {
        {0644, 022, 0755}, {0640, 022, 0750}, {0600, 022, 0700}, {0644, 077, 0744}, {04644, 022, 0755},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder / "setup.sh");
        WriteAs(folder / "setup.sh", "#!/bin/sh\necho ran > output\n", Written);
        ASSERT_EQ(chmod((folder / "setup.sh").c_str(), c.mode), 0);
        const mode_t previous = umask(c.mask);
        EXPECT_GE(WinExec("./setup.sh", SW_SHOWNORMAL), 32u) << std::oct << c.mode;
        umask(previous);
        struct stat info;
        ASSERT_EQ(stat((folder / "setup.sh").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << c.mode << " less " << c.mask;
        EXPECT_EQ(Output(), "ran\n");
        std::filesystem::remove(folder / "output");
    }
    ForgetWrittenFiles();  // a new unzip, which wrote nothing
    std::filesystem::remove(folder / "setup.sh");
    WriteAs(folder / "setup.sh", "#!/bin/sh\n", Planted);
    chmod((folder / "setup.sh").c_str(), 0644);
    EXPECT_EQ(WinExec("setup.sh", SW_SHOWNORMAL), 2u);
    struct stat info;
    ASSERT_EQ(stat((folder / "setup.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// The last program started is waited for: its exit code, 128 and the
// signal's number for one a signal ended; nothing to wait for after that,
// or after a failed start.
TEST_F(WinExecTest, WaitForStartedProgramGivesItsExitCode) {
    HostServices& host = InstalledHostServices();
    int code = -1;
    host.WaitForStartedProgram(code);  // what a test before started
    WriteAs(folder / "exits", "#!/bin/sh\nexit \"$1\"\n", Written);
    WriteAs(folder / "killed", "#!/bin/sh\nkill -TERM $$\n", Written);
    const struct {
        const char* line;
        int code;
    } cases[] = {{"./exits 0", 0}, {"./exits 7", 7}, {"./exits 255", 255}, {"./killed", 128 + 15}};
    for (const auto& c : cases) {
        ASSERT_GE(WinExec(c.line, SW_SHOWNORMAL), 32u) << c.line;
        ASSERT_TRUE(host.WaitForStartedProgram(code)) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_FALSE(host.WaitForStartedProgram(code)) << "waited for already";
    }
    EXPECT_EQ(WinExec("./missing", SW_SHOWNORMAL), 2u);
    EXPECT_FALSE(host.WaitForStartedProgram(code)) << "a failed start";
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
    WriteAs(folder / "garbage", "\x7F" "ELF broken", Written);
    struct Case {
        std::string line;
        UINT expected;
    };
    const Case cases[] = {
        {"no-such-program", 2},
        {"", 2},
        {folder / "missing-folder/prog", 3},
        {"missing-folder/prog", 3},
        {"data.txt", 2},
        {"./data.txt", 5},
        {"./missing", 2},
        {"./garbage", 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.expected) << c.line;
    }
    ASSERT_EQ(notices.size(), std::size(cases)) << "one notice per call";
    EXPECT_EQ(notices[0].result, 2u);
}

}  // namespace
