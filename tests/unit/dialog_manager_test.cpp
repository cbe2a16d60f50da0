// The dialog manager on the main dialog's template: the window objects, the
// dialog-item messages, the default button, the keyboard and the modal loop.
#include <gtest/gtest.h>

#include <sstream>

#include "dialog_template_fixture.h"
#include "platform/backend.h"
#include "platform/charsets.h"
#include "platform/dialog_manager.h"
#include "backends/headless/headless_backend.h"
#include "platform/message_queue.h"
#include "platform/process_globals.h"

namespace {

using dialog_fixture::MainDialogTemplate;

// The commands the dialog procedure received, in order.
std::vector<int> commands;

BOOL RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        commands.push_back(wParam);
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessGlobals();
        commands.clear();
        backend_ = CreateHeadlessBackend("", transcript_);
        SetActiveBackend(backend_.get());
        std::vector<uint8_t> bytes = MainDialogTemplate();
        dialog_ = CreateDialogFromTemplate(bytes.data(), bytes.size());
        ASSERT_NE(dialog_, nullptr);
        dialog_->procedure = RecordingProc;
        dialog_->opened = true;
    }
    void TearDown() override {
        ResetProcessGlobals();
        SetActiveBackend(nullptr);
    }

    HWND Dialog() { return dialog_.get(); }
    HWND Item(int id) { return GetDlgItem(Dialog(), id); }
    void Focus(int id) { SetDialogFocus(*dialog_, Item(id)); }
    int FocusId() { return dialog_->focus == nullptr ? -1 : dialog_->focus->id; }

    // A key press aimed at the focused control, taken through the queue as
    // the modal loop takes it.
    void Key(WPARAM virtualKey) {
        HWND target = dialog_->focus != nullptr ? dialog_->focus : Dialog();
        PostMessage(target, WM_KEYDOWN, virtualKey, 1);
        Drain();
    }
    void Drain() {
        MSG message;
        while (TakeMessage(&message)) {
            TranslateMessage(&message);
            if (!HandleDialogKey(*dialog_, message)) {
                DispatchMessage(&message);
            }
        }
    }
    // The queue as a message pump that only dispatches takes it.
    void Dispatch() {
        MSG message;
        while (TakeMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }

    std::ostringstream transcript_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Window> dialog_;
};

TEST_F(DialogTest, TemplateGivesTwelveControlsInTemplateOrder) {
    EXPECT_EQ(dialog_->style, 0x90C800C4u);
    EXPECT_EQ(dialog_->fontSize, 8);
    EXPECT_EQ(dialog_->fontName, "MS Sans Serif");
    EXPECT_EQ(dialog_->text, "");
    EXPECT_EQ(dialog_->defaultId, 1);  // the BS_DEFPUSHBUTTON control
    const auto& rows = dialog_fixture::Controls();
    ASSERT_EQ(dialog_->controls.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Window& control = *dialog_->controls[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(control.id, rows[i].id);
        EXPECT_EQ(control.style, rows[i].style);
        EXPECT_EQ(control.text, rows[i].text);
        EXPECT_EQ(control.x, rows[i].x);
        EXPECT_EQ(control.cy, rows[i].cy);
        EXPECT_EQ(control.parent, Dialog());
        EXPECT_EQ(GetParent(Item(rows[i].id)), Dialog());
        ControlKind kind = rows[i].classByte == 0x80   ? ControlKind::Button
                           : rows[i].classByte == 0x81 ? ControlKind::Edit
                                                       : ControlKind::Static;
        EXPECT_EQ(control.kind, kind);
        EXPECT_TRUE(control.visible);
        EXPECT_TRUE(control.enabled);
    }
    EXPECT_EQ(GetDlgItem(Dialog(), 999), nullptr);
}

TEST(DialogTemplate, EveryShortenedTemplateIsRefused) {
    std::vector<uint8_t> bytes = MainDialogTemplate();
    ASSERT_EQ(bytes.size(), 325u);
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_EQ(CreateDialogFromTemplate(cut.data(), cut.size()), nullptr) << size;
    }
    bytes[32 + 14] = 0x83;  // the first control's class: a list box
    EXPECT_EQ(CreateDialogFromTemplate(bytes.data(), bytes.size()), nullptr);
}

// 230 x 114 dialog units at base units 6 x 13 are 345 x 185 pixels of client
// area; the frame and the caption make the window 353 x 211.
TEST_F(DialogTest, WindowRectanglesInPixels) {
    RECT rect;
    GetWindowRect(Dialog(), &rect);
    EXPECT_EQ(rect.left, 141);  // 94 dialog units
    EXPECT_EQ(rect.top, 37);    // 23 dialog units
    EXPECT_EQ(rect.right - rect.left, 353);
    EXPECT_EQ(rect.bottom - rect.top, 211);

    EXPECT_TRUE(SetWindowPos(Dialog(), nullptr, -30, 134, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE));
    GetWindowRect(Dialog(), &rect);
    EXPECT_EQ(rect.left, -30);
    EXPECT_EQ(rect.top, 134);
    EXPECT_EQ(rect.right - rect.left, 353);

    GetWindowRect(Item(1), &rect);  // Unzip at 174, 6, 50 x 14
    EXPECT_EQ(rect.left, -30 + 4 + 261);
    EXPECT_EQ(rect.top, 134 + 4 + 18 + 10);
    EXPECT_EQ(rect.right - rect.left, 75);
    EXPECT_EQ(rect.bottom - rect.top, 23);

    SetWindowPos(Dialog(), nullptr, 5, 5, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    GetWindowRect(Dialog(), &rect);
    EXPECT_EQ(rect.left, -30);
}

TEST_F(DialogTest, DefaultButtonMovesWithSetDefIdAndSetStyle) {
    EXPECT_EQ(SendMessage(Dialog(), DM_GETDEFID, 0, 0) & 0xFFFF, 1);
    Focus(106);
    Key(VK_RETURN);
    EXPECT_EQ(commands, std::vector<int>{1});

    // What the Unzip command does first.
    SendMessage(Dialog(), DM_SETDEFID, 2, 0);
    SendDlgItemMessage(Dialog(), 1, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    SendDlgItemMessage(Dialog(), 2, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EXPECT_FALSE(Item(1)->IsDefaultPushButton());
    EXPECT_TRUE(Item(2)->IsDefaultPushButton());
    EXPECT_EQ(Item(2)->style & ~BS_TYPEMASK, 0x50010000u);
    EXPECT_EQ(SendMessage(Dialog(), DM_GETDEFID, 0, 0) & 0xFFFF, 2);
    EXPECT_EQ(transcript_.str(), "{\"event\":\"default\",\"id\":2}\n");

    commands.clear();
    Key(VK_RETURN);
    EXPECT_EQ(commands, std::vector<int>{2});
}

TEST_F(DialogTest, EnterEscapeAndClose) {
    struct Case {
        const char* what;
        int focus;
        UINT message;
        WPARAM wParam;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"Enter in the edit field: the default", 106, WM_KEYDOWN, VK_RETURN, {1}},
        {"Enter on a check box: the default", 102, WM_KEYDOWN, VK_RETURN, {1}},
        {"Enter on a push button: that button", 104, WM_KEYDOWN, VK_RETURN, {104}},
        {"Esc", 106, WM_KEYDOWN, VK_ESCAPE, {2}},
        {"the window's Close command", 106, WM_SYSCOMMAND, SC_CLOSE, {2}},
        {"WM_CLOSE", 106, WM_CLOSE, 0, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        Focus(c.focus);
        HWND target = c.message == WM_KEYDOWN ? Item(c.focus) : Dialog();
        PostMessage(target, c.message, c.wParam, 1);
        Drain();
        EXPECT_EQ(commands, c.expected);
    }

    // A disabled default button does not react to Enter.
    commands.clear();
    EnableWindow(Item(1), FALSE);
    Focus(106);
    Key(VK_RETURN);
    EXPECT_TRUE(commands.empty());
}

TEST_F(DialogTest, AutoCheckBoxTogglesBeforeTheCommand) {
    SendDlgItemMessage(Dialog(), 102, BM_SETCHECK, 1, 0);
    EXPECT_EQ(SendDlgItemMessage(Dialog(), 102, BM_GETCHECK, 0, 0), 1);
    EXPECT_TRUE(commands.empty());  // a program's change sends no command

    bool checkedAtCommand = true;
    static bool* seen;
    seen = &checkedAtCommand;
    dialog_->procedure = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_COMMAND && wParam == 102) {
            *seen = SendDlgItemMessage(dialog, 102, BM_GETCHECK, 0, 0) != 0;
        }
        return FALSE;
    };
    PostMessage(Item(102), WM_LBUTTONDOWN, 0, 0);
    Drain();
    EXPECT_FALSE(checkedAtCommand);
    EXPECT_EQ(FocusId(), 102);

    Key(VK_SPACE);  // Space on the focused check box clicks it again
    EXPECT_TRUE(checkedAtCommand);
    EXPECT_EQ(transcript_.str(),
              "{\"event\":\"check\",\"id\":102,\"state\":1}\n"
              "{\"event\":\"check\",\"id\":102,\"state\":0}\n"
              "{\"event\":\"check\",\"id\":102,\"state\":1}\n");

    // A disabled one does not react.
    EnableWindow(Item(102), FALSE);
    PostMessage(Item(102), WM_LBUTTONDOWN, 0, 0);
    Drain();
    EXPECT_EQ(SendDlgItemMessage(Dialog(), 102, BM_GETCHECK, 0, 0), 1);
}

TEST_F(DialogTest, TabOrderSkipsHiddenDisabledAndStatics) {
    ShowWindow(Item(111), SW_HIDE);
    EnableWindow(Item(113), FALSE);
    Focus(106);
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        Key(VK_TAB);
        order.push_back(FocusId());
    }
    EXPECT_EQ(order, (std::vector<int>{102, 1, 2, 104, 112, 106}));

    // Shift+Tab, the Shift key posted around the Tab as a backend does.
    HWND edit = Item(106);
    PostMessage(edit, WM_KEYDOWN, VK_SHIFT, 1);
    PostMessage(edit, WM_KEYDOWN, VK_TAB, 1);
    PostMessage(edit, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001));
    Drain();
    EXPECT_EQ(FocusId(), 112);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    // Hiding or disabling the focused control passes the focus on.
    EnableWindow(Item(112), FALSE);
    EXPECT_EQ(FocusId(), 106);
}

// The dialog's keys are its modal loop's: dispatched, as a pump that runs
// during an unzip dispatches, none of them moves the focus or presses a
// button, while the edit field still takes its own keys.
TEST_F(DialogTest, DispatchingNeverRunsTheDialogsKeys) {
    Focus(1);
    PostMessage(Item(1), WM_SYSCHAR, 'h', 1 << 29);  // Alt+H, Help
    PostMessage(Item(1), WM_SYSCHAR, 'o', 1 << 29);  // Alt+O, the archive utility
    PostMessage(Item(1), WM_KEYDOWN, 'H', 1);
    PostMessage(Item(1), WM_KEYDOWN, VK_RETURN, 1);
    PostMessage(Item(1), WM_KEYDOWN, VK_SPACE, 1);
    PostMessage(Item(1), WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessage(Item(1), WM_KEYDOWN, VK_TAB, 1);
    Dispatch();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(FocusId(), 1);

    Focus(106);
    PostMessage(Item(106), WM_KEYDOWN, 'A', 1);
    PostMessage(Item(106), WM_KEYDOWN, VK_HOME, 1);
    PostMessage(Item(106), WM_KEYDOWN, 'B', 1);
    Dispatch();
    EXPECT_EQ(Item(106)->text, "ba");
    EXPECT_TRUE(commands.empty());
}

TEST_F(DialogTest, Mnemonics) {
    EXPECT_EQ(MnemonicOf("Unzip To &Directory: "), 'D');
    EXPECT_EQ(MnemonicOf("Run &orvane"), 'O');
    EXPECT_EQ(MnemonicOf("Fish && &Chips"), 'C');
    EXPECT_EQ(MnemonicOf("no mnemonic &"), 0);

    Focus(1);
    PostMessage(Item(1), WM_SYSCHAR, 'c', 1 << 29);  // Alt+C
    Drain();
    EXPECT_EQ(commands, std::vector<int>{2});

    // A plain letter outside the edit field; the label's mnemonic leads to
    // the edit field after it.
    commands.clear();
    Key('D');
    EXPECT_EQ(FocusId(), 106);
    EXPECT_TRUE(commands.empty());

    // In the edit field a plain letter is typed, Alt+letter still acts.
    Key('U');
    EXPECT_EQ(Item(106)->text, "u");
    EXPECT_TRUE(commands.empty());
    PostMessage(Item(106), WM_SYSCHAR, 'u', 1 << 29);
    Drain();
    EXPECT_EQ(commands, std::vector<int>{1});

    // "O" is shared by the overwrite check box and "Run &Orvane": the key
    // moves the focus between them and clicks neither.
    commands.clear();
    Focus(1);
    Key('O');
    EXPECT_EQ(FocusId(), 102);
    Key('O');
    EXPECT_EQ(FocusId(), 113);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(Item(102)->checked);

    // A disabled button does not answer its mnemonic.
    EnableWindow(Item(104), FALSE);
    Key('H');
    EXPECT_TRUE(commands.empty());
}

TEST_F(DialogTest, EditingWithinTheLimit) {
    SendDlgItemMessage(Dialog(), 106, EM_LIMITTEXT, 5, 0);
    Focus(106);
    for (WPARAM key : {'A', 'B', 'C'}) {
        Key(key);
    }
    PostMessage(Item(106), WM_CHAR, '\\', 1);
    Drain();
    EXPECT_EQ(Item(106)->text, "abc\\");
    Key(VK_HOME);
    Key(VK_DELETE);       // "bc\"
    Key(VK_RIGHT);
    Key('X');             // "bxc\"
    Key(VK_END);
    Key(VK_BACK);         // "bxc"
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);         // stays at 0
    Key(VK_BACK);         // nothing before the caret
    for (WPARAM key : {'1', '2', '3'}) {
        Key(key);         // only two fit
    }
    EXPECT_EQ(Item(106)->text, "12bxc");
    EXPECT_EQ(Item(106)->caret, 2u);

    // The user's replacement is bounded too; a program's text is not.
    UserReplaceText(*Item(106), "abcdefgh");
    EXPECT_EQ(Item(106)->text, "abcde");
    SetDlgItemText(Dialog(), 106, "C:\\TEMP\\LONGER");
    char buffer[8];
    EXPECT_EQ(GetDlgItemText(Dialog(), 106, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "C:\\TEMP");
    buffer[0] = 'x';
    EXPECT_EQ(GetDlgItemText(Dialog(), 106, buffer, 0), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(GetDlgItemText(Dialog(), 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    // Disabled: no typing.
    EnableWindow(Item(106), FALSE);
    PostMessage(Item(106), WM_CHAR, 'z', 1);
    Drain();
    EXPECT_EQ(Item(106)->text, "C:\\TEMP\\LONGER");
}

// In UTF-8 mode the editing keys take a character's whole sequence, and a
// character is typed only when all its bytes fit.
TEST_F(DialogTest, EditingUtf8StepsOverWholeCharacters) {
    SetCharsetMode(CharsetMode::Utf8);
    SendDlgItemMessage(Dialog(), 106, EM_LIMITTEXT, 10, 0);
    UserReplaceText(*Item(106), "a\u65E5\u0417b");  // 1 + 3 + 2 + 1 bytes
    Focus(106);
    Key(VK_END);
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(Item(106)->caret, 4u);  // before the Cyrillic letter
    Key(VK_BACK);
    EXPECT_EQ(Item(106)->text, "a\u0417b");
    Key(VK_DELETE);
    EXPECT_EQ(Item(106)->text, "ab");
    Key(VK_RIGHT);
    Key(VK_LEFT);
    EXPECT_EQ(Item(106)->caret, 1u);
    for (const char* typed : {"\u672C", "\u8A9E", "\u5B57"}) {  // the third does not fit
        for (const char* byte = typed; *byte != 0; ++byte) {
            PostMessage(Item(106), WM_CHAR, static_cast<unsigned char>(*byte), 1);
        }
        Drain();
    }
    EXPECT_EQ(Item(106)->text, "a\u672C\u8A9Eb");
    PostMessage(Item(106), WM_CHAR, 0xA5, 1);  // a stray continuation byte
    Drain();
    EXPECT_EQ(Item(106)->text, "a\u672C\u8A9Eb");
}

// ------------------------------------------------------ the modal dialog

BOOL InitialisingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, "Test - Title");
        SetDlgItemText(dialog, 106, "C:\\TEMP");
        SendDlgItemMessage(dialog, 102, BM_SETCHECK, 1, 0);
        ShowWindow(GetDlgItem(dialog, 111), SW_HIDE);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        commands.push_back(wParam);
        if (wParam == 2) {
            SetDlgItemText(dialog, 109, "bye");
            EndDialog(dialog, 7);
        }
    }
    return FALSE;
}

TEST(ModalDialog, RunsUntilEndDialogAndReportsTheInitialisedState) {
    ResetMessageQueue();
    commands.clear();
    std::ostringstream transcript;
    auto backend = CreateHeadlessBackend("press 113\n", transcript);
    SetActiveBackend(backend.get());

    std::vector<uint8_t> bytes = MainDialogTemplate();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1024);
    ASSERT_NE(block, nullptr);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    EXPECT_EQ(DialogBoxIndirect(1, block, nullptr, InitialisingProc), 7);
    GlobalFree(block);
    SetActiveBackend(nullptr);

    // The script's press, then Close when the actions are used up.
    EXPECT_EQ(commands, (std::vector<int>{113, 2}));
    std::string lines = transcript.str();
    std::string dialogLine = lines.substr(0, lines.find('\n'));
    EXPECT_EQ(dialogLine.find("{\"event\":\"dialog\",\"title\":\"Test - Title\",\"x\":141,\"y\":37,"),
              0u);
    EXPECT_NE(dialogLine.find("{\"id\":106,\"text\":\"C:\\\\TEMP\",\"checked\":false,"
                              "\"visible\":true,\"enabled\":true}"),
              std::string::npos);
    EXPECT_NE(dialogLine.find("{\"id\":102,\"text\":\"&Overwrite Files Without Prompting\","
                              "\"checked\":true,"),
              std::string::npos);
    EXPECT_NE(dialogLine.find("{\"id\":111,\"text\":\"\",\"checked\":false,\"visible\":false,"),
              std::string::npos);
    std::string rest = lines.substr(dialogLine.size() + 1);
    EXPECT_EQ(rest.substr(0, rest.find('\n')), "{\"event\":\"text\",\"id\":109,\"text\":\"bye\"}");
    EXPECT_EQ(rest.find("{\"event\":\"enddialog\",\"result\":7,\"controls\":["),
              rest.find('\n') + 1);
}

}  // namespace
