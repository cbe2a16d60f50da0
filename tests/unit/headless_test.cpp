// The headless backend: a script that uses every action, run against a
// small dialog procedure that acts as the main dialog does, with its
// transcript compared to a golden file; malformed scripts; the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialog_template_fixture.h"
#include "platform/backend.h"
#include "platform/dialog_manager.h"
#include "backends/headless/headless_backend.h"
#include "backends/headless/json_object.h"
#include "platform/message_queue.h"

namespace {

const char* const Title = "Orvane Self-Extractor";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DataFile(const char* name) {
    return std::string(SFX_TEST_DATA_DIR) + "/headless/" + name;
}

bool IsInput(UINT message) {
    return message == WM_NCLBUTTONDOWN || message == WM_LBUTTONDOWN || message == WM_KEYDOWN ||
           message == WM_CHAR;
}

// One pump as the core runs it after each write: input aimed at the dialog
// or its children asks the abort question; true when the answer is Yes.
bool PumpAsks(HWND dialog) {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsInput(message.message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        } else if (message.hwnd == dialog || GetParent(message.hwnd) == dialog) {
            return MessageBox(dialog, "Abort unzip operation?", Title, 0x0124) == IDYES;
        }
    }
    return false;
}

void Centre(HWND dialog) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    int x = (GetSystemMetrics(SM_CXSCREEN) - rect.right + rect.left) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - rect.bottom + rect.top) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// Unzip: three "writes", each followed by a pump.
void Unzip(HWND dialog) {
    SendMessage(dialog, DM_SETDEFID, 2, 0);
    SendDlgItemMessage(dialog, 1, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    SendDlgItemMessage(dialog, 2, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EnableWindow(GetDlgItem(dialog, 1), FALSE);
    SetCursor(LoadCursor(0, IDC_WAIT));
    bool aborted = false;
    for (int write = 1; write <= 3 && !aborted; ++write) {
        std::string status = "Unzipping FILE" + std::to_string(write) + ".TXT";
        SetDlgItemText(dialog, 109, status.c_str());
        InvalidateRect(GetDlgItem(dialog, 109), nullptr, FALSE);
        aborted = PumpAsks(dialog);
    }
    SetCursor(LoadCursor(0, IDC_ARROW));
    if (aborted) {
        SetDlgItemText(dialog, 109, "Unzip Aborted");
        EndDialog(dialog, 1);
    } else {
        MessageBox(dialog, "3 files unzipped successfully", Title, MB_OK);
    }
    EnableWindow(GetDlgItem(dialog, 1), TRUE);
}

BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        Centre(dialog);
        SetWindowText(dialog, "Orvane Self-Extractor - TEST.EXE");
        SetDlgItemText(dialog, 106, "C:\\TEMP");
        SendDlgItemMessage(dialog, 106, EM_LIMITTEXT, 260, 0);
        SendDlgItemMessage(dialog, 102, BM_SETCHECK, 1, 0);
        ShowWindow(GetDlgItem(dialog, 111), SW_HIDE);
        return TRUE;
    }
    if (message != WM_COMMAND) {
        return FALSE;
    }
    switch (wParam) {
    case 1: Unzip(dialog); break;
    case 2: EndDialog(dialog, 1); break;
    case 113:
        MessageBox(dialog, GetKeyState(VK_SHIFT) < 0 ? "Shift is down" : "Shift is up", Title,
                   MB_OK);
        break;
    default: break;
    }
    return FALSE;
}

// Runs a dialog under a backend, then the process's exit event; returns
// the dialog's result.
int RunDialog(Backend& backend, DLGPROC proc = TestDialogProc) {
    ResetMessageQueue();
    SetActiveBackend(&backend);
    std::vector<uint8_t> bytes = dialog_fixture::MainDialogTemplate();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1024);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    int result = DialogBoxIndirect(1, block, nullptr, proc);
    GlobalFree(block);
    backend.ProcessExit(0);
    SetActiveBackend(nullptr);
    return result;
}

std::string RunScript(std::string_view script) {
    std::ostringstream transcript;
    auto backend = CreateHeadlessBackend(script, transcript);
    RunDialog(*backend);
    return transcript.str();
}

TEST(Headless, EveryActionGivesTheGoldenTranscript) {
    std::string transcript = RunScript(ReadFile(DataFile("every_action.script")));
    EXPECT_EQ(transcript, ReadFile(DataFile("every_action.transcript")));
}

// Any malformed line is reported with its number before anything runs, and
// then nothing of the script runs: the dialog is closed at its first wait.
TEST(Headless, MalformedLinesAreReportedAndNoActionRuns) {
    std::string transcript = RunScript(
        "press 1\n"
        "press\n"
        "frobnicate 1\n"
        "  # an indented comment\n"
        "check 102 2\r\n"
        "answer maybe\n"
        "interrupt 0 1\n"
        "set abc text\n"
        "press 1 2\n"
        "shift 1 # trailing comment\n"
        "press 70000\n");
    std::istringstream lines(transcript);
    std::string line;
    std::vector<std::string> errors;
    while (std::getline(lines, line) && line.find("\"event\":\"error\"") != std::string::npos) {
        errors.push_back(line);
    }
    const char* expected[][2] = {
        {"press", "2"},       {"frobnicate 1", "3"}, {"check 102 2", "5"}, {"answer maybe", "6"},
        {"interrupt 0 1", "7"}, {"set abc text", "8"}, {"press 1 2", "9"},   {"press 70000", "11"},
    };
    ASSERT_EQ(errors.size(), std::size(expected));
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i], std::string("{\"event\":\"error\",\"text\":\"malformed script line: ") +
                                 expected[i][0] + "\",\"line\":" + expected[i][1] + "}");
    }
    EXPECT_EQ(line.find("{\"event\":\"dialog\""), 0u);
    // The Close command ends the dialog; no press 1 ran.
    EXPECT_EQ(transcript.find("Unzipping"), std::string::npos);
    EXPECT_NE(transcript.find("{\"event\":\"enddialog\",\"result\":1,"), std::string::npos);
}

TEST(Headless, ActionsOnTheWrongControlsAreReported) {
    std::string transcript = RunScript("set 105 label\ncheck 1 1\npress 999\nset 106 \n");
    EXPECT_NE(transcript.find("{\"event\":\"error\",\"text\":\"control 105 is not an edit field\","
                              "\"line\":1}"),
              std::string::npos);
    EXPECT_NE(transcript.find("{\"event\":\"error\",\"text\":\"control 1 is not a check box\","
                              "\"line\":2}"),
              std::string::npos);
    EXPECT_NE(transcript.find("{\"event\":\"error\",\"text\":\"no control 999\",\"line\":3}"),
              std::string::npos);
    // "set ID " with nothing after the blank empties the field.
    EXPECT_NE(transcript.find("{\"event\":\"text\",\"id\":106,\"text\":\"\"}"), std::string::npos);
}

// A dialog that ignores the Close command gets it twice, then the backend
// reports it and ends the dialog, so that an unattended run always ends.
TEST(Headless, ADialogThatIgnoresCloseIsEnded) {
    std::ostringstream transcript;
    auto backend = CreateHeadlessBackend("", transcript);
    static int closes;
    closes = 0;
    auto stubborn = [](HWND, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        closes += message == WM_COMMAND && wParam == 2;
        return FALSE;
    };
    EXPECT_EQ(RunDialog(*backend, stubborn), 0);
    EXPECT_EQ(closes, 2);
    EXPECT_NE(transcript.str().find("{\"event\":\"error\",\"text\":\"the dialog did not close\"}\n"
                                    "{\"event\":\"enddialog\",\"result\":0,"),
              std::string::npos);
}

// The transcript's strings and numbers: the escapes JSON has short forms
// for, \u00XX for the other control characters, everything else (UTF-8,
// DEL) as it is, in runs between escapes as well; a byte of no well-formed
// UTF-8 character becomes U+FFFD, each on its own.
TEST(Headless, TranscriptFieldsAreQuotedAsJson) {
    struct Case {
        std::string_view text;
        const char* quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain C:\\OUT", "\"plain C:\\\\OUT\""},
        {"say \"hi\"\n", "\"say \\\"hi\\\"\\n\""},
        {"\r\t\b\f", "\"\\r\\t\\b\\f\""},
        {std::string_view("a\0b\x01\x1f", 5), "\"a\\u0000b\\u0001\\u001f\""},
        {"\x7f \xc3\xa9t\xc3\xa9", "\"\x7f \xc3\xa9t\xc3\xa9\""},
        {"a\x9b" "b\xe6\x97" "\xc3", "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc0\xaf\xf0\x9f\x98\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonQuote(c.text), c.quoted) << c.quoted;
    }
    JsonObject line;
    line.String("event", "text").Number("id", -32768).Number("big", 4294967295L).Bool("on", false).Null("owner");
    EXPECT_EQ(line.Finish(), "{\"event\":\"text\",\"id\":-32768,\"big\":4294967295,\"on\":false,\"owner\":null}");
    EXPECT_EQ(line.FinishLine(), "{\"event\":\"text\",\"id\":-32768,\"big\":4294967295,\"on\":false,\"owner\":null}\n");
}

TEST(Headless, ScriptAndTranscriptFromTheEnvironment) {
    std::string dir = std::string(SFX_BINARY_DIR) + "/headless_test_env";
    std::string scriptPath = dir + ".script";
    std::string transcriptPath = dir + ".transcript";
    std::ofstream(scriptPath) << "press 113\n";
    setenv("SFX_SCRIPT", scriptPath.c_str(), 1);
    setenv("SFX_TRANSCRIPT", transcriptPath.c_str(), 1);
    RunDialog(*CreateHeadlessBackendFromEnvironment());
    std::string transcript = ReadFile(transcriptPath);
    EXPECT_NE(transcript.find("\"text\":\"Shift is up\""), std::string::npos);
    EXPECT_EQ(transcript.substr(transcript.rfind('{')), "{\"event\":\"exit\",\"code\":0}\n");

    setenv("SFX_SCRIPT", (dir + "/missing").c_str(), 1);
    RunDialog(*CreateHeadlessBackendFromEnvironment());
    transcript = ReadFile(transcriptPath);
    EXPECT_EQ(transcript.find("{\"event\":\"error\",\"text\":\"cannot read the script " + dir +
                              "/missing\"}\n{\"event\":\"dialog\""),
              0u);
    unsetenv("SFX_SCRIPT");
    unsetenv("SFX_TRANSCRIPT");
}

}  // namespace
