// Progress and abort: the status line, the pump's sorting of messages, the
// abort question, and the check of each write.
#include "decoder_fixture.h"
#include "platform/abort_frame.h"
#include "platform/dialog_manager.h"
#include "ui/main_dialog.h"
#include "ui/progress.h"

namespace {

// Runs the progress code against a dialog built by hand, with a status line and one button, while
// a recording backend answers the message boxes and counts pump runs and cursor changes. Tests
// post messages or set the entry's path, call the code, then compare the result with what the
// backend recorded and what is left in the queue.
class ProgressTest : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        LoadTextSlots();
        AddControl(IdStatusLine, ControlKind::Static);
        button_ = AddControl(IdUnzip, ControlKind::Button);
        state.dialogWindow = &dialog_;
    }

    Window* AddControl(int id, ControlKind kind) {
        auto control = std::make_unique<Window>();
        control->id = id;
        control->kind = kind;
        control->parent = &dialog_;
        dialog_.controls.push_back(std::move(control));
        // The list owns the window through a pointer of its own, so the address returned stays
        // good when later controls make the list grow.
        return dialog_.controls.back().get();
    }

    // Empties the queue as it counts, so the next case starts with none. TakeMessage is used
    // because its reads are not runs of the pump.
    int MessagesLeft() {
        int left = 0;
        MSG message;
        while (TakeMessage(&message)) {
            ++left;
        }
        return left;
    }

    RecordingBackend backend_;
    Window dialog_;
    Window stray_;  // a window of the task outside the dialog
    Window* button_ = nullptr;
};

TEST_F(ProgressTest, StatusLineNamesTheEntry) {
    lstrcpy(state.entryPathDisplay, "C:\\TEMP\\DIR\\README.TXT");
    ShowEntryStatus();
    Window* status = GetDlgItem(&dialog_, IdStatusLine);
    EXPECT_EQ(status->text, "Unzipping README.TXT");
    EXPECT_TRUE(status->needsPaint) << "painted at the next pump";

    // The longest base name a path holds is shown whole.
    std::string path = "C:\\" + std::string(258, 'N');
    // The path is 3 + 258 = 261 characters, 262 bytes with its terminator, and the status text
    // below is 10 + 258 = 268 characters.
    lstrcpy(state.entryPathDisplay, path.c_str());
    ShowEntryStatus();
    EXPECT_EQ(status->text, "Unzipping " + std::string(258, 'N'));
}

TEST_F(ProgressTest, PumpSortsMessages) {
    struct Posted {
        Window* window;
        UINT message;
        LPARAM lParam;
    };
    // Each case gives the messages posted, the answers queued for the boxes, and what must follow:
    // the pump's result (1 after Yes, else 0), the number of questions, the messages still queued
    // and the cursor changes. In the last case No ends the pump at the first of three messages, so
    // two are left and the mouse movement sets no cursor.
    const struct {
        const char* name;
        std::vector<Posted> posted;
        std::vector<int> answers;
        uint16_t result;
        size_t questions;
        int left;
        int cursors;
    } cases[] = {
        {"mouse movement keeps the busy cursor",
         {{&dialog_, WM_MOUSEMOVE, 0}, {&dialog_, WM_NCMOUSEMOVE, 0}, {button_, WM_SETCURSOR, 0}},
         {}, 0, 0, 0, 3},
        {"a click on the title bar, Yes", {{&dialog_, WM_NCLBUTTONDOWN, 0}}, {IDYES}, 1, 1, 0, 0},
        {"a click on a control, No", {{button_, WM_LBUTTONDOWN, 0}}, {IDNO}, 0, 1, 0, 0},
        {"a double click on a control", {{button_, WM_LBUTTONDBLCLK, 0}}, {IDYES}, 1, 1, 0, 0},
        {"a key pressed in the dialog", {{button_, WM_KEYDOWN, VK_SPACE}}, {IDYES}, 1, 1, 0, 0},
        {"WM_CHAR with bit 31 clear is dropped", {{button_, WM_CHAR, 0}}, {}, 0, 0, 0, 0},
        {"WM_CHAR with bit 31 set asks", {{button_, WM_CHAR, LPARAM(0x80000000u)}}, {IDYES}, 1, 1, 0, 0},
        {"input aimed at another window is dropped", {{&stray_, WM_LBUTTONDOWN, 0}}, {}, 0, 0, 0, 0},
        {"right clicks, key releases and system keys are dispatched",
         {{button_, WM_RBUTTONDOWN, 0}, {button_, WM_KEYUP, 0}, {&dialog_, WM_SYSKEYDOWN, 0},
          {button_, WM_SYSCHAR, 1 << 29}},
         {}, 0, 0, 0, 0},
        {"after No the rest stays queued",
         {{button_, WM_LBUTTONDOWN, 0}, {&dialog_, WM_MOUSEMOVE, 0}, {&dialog_, WM_KEYDOWN, 0}},
         {IDNO}, 0, 1, 2, 0},
    };
    for (const auto& c : cases) {
        backend_.boxes.clear();
        backend_.cursorChanges = 0;
        // Replaced for each case, so that an unused answer cannot reach the next one.
        backend_.answers = c.answers;
        for (const Posted& p : c.posted) {
            PostMessage(p.window, p.message, 0, p.lParam);
        }
        EXPECT_EQ(PumpMessages(), c.result) << c.name;
        ASSERT_EQ(backend_.boxes.size(), c.questions) << c.name;
        for (const auto& box : backend_.boxes) {
            EXPECT_EQ(box.text, "Abort unzip operation?");
            EXPECT_EQ(box.title, "Orvane Self-Extractor");
            // MB_YESNO (4) + MB_ICONQUESTION (0x20) + MB_DEFBUTTON2 (0x100): No is the default
            // button.
            EXPECT_EQ(box.type, 0x0124);
            EXPECT_TRUE(box.hasOwner);
        }
        EXPECT_EQ(backend_.cursorChanges, c.cursors) << c.name;
        // Checked last, because counting takes the messages away.
        EXPECT_EQ(MessagesLeft(), c.left) << c.name;
    }
}

// A complete write goes on to the pump: No carries on, Yes unwinds with no
// other message. An incomplete or failed write names the target.
TEST_F(ProgressTest, CheckOutputWrite) {
    lstrcpy(state.entryPathDisplay, "C:\\TEMP\\DATA\\BIG.DAT");
    EXPECT_EQ(Catch([] { CheckOutputWrite(2048, 2048); }), 0);
    EXPECT_EQ(backend_.pumpRuns, 1);

    PostMessage(button_, WM_LBUTTONDOWN, 0, 0);
    backend_.answers = {IDNO};
    EXPECT_EQ(Catch([] { CheckOutputWrite(2048, 2048); }), 0);
    PostMessage(button_, WM_LBUTTONDOWN, 0, 0);
    backend_.answers = {IDYES};
    EXPECT_EQ(Catch([] { CheckOutputWrite(2048, 2048); }), AbortFail);
    // One question for each of the two clicks; a third box would mean that Yes had also brought up
    // an error message.
    EXPECT_EQ(backend_.boxes.size(), 2u);

    // A failed write, a short one, and one that misses the full 2048 by a single byte. No answers
    // are left in the queue, so the error box gets its default one.
    for (int32_t written : {-1, 100, 2047}) {
        backend_.boxes.clear();
        EXPECT_EQ(Catch([written] { CheckOutputWrite(written, 2048); }), AbortFail) << written;
        ASSERT_EQ(backend_.boxes.size(), 1u);
        EXPECT_EQ(backend_.boxes[0].text,
                  "Error writing to C:\\TEMP\\DATA\\BIG.DAT.  Possible cause: disk full.");
        EXPECT_EQ(backend_.boxes[0].type, MB_OK | MB_ICONHAND);
    }
}

TEST_F(ProgressTest, StockCursor) {
    SetStockCursor(IDC_WAIT);
    SetStockCursor(IDC_ARROW);
    // The backend counts changes without keeping the shape, so this shows that both calls arrive,
    // not which cursor each one set.
    EXPECT_EQ(backend_.cursorChanges, 2);
}

}  // namespace
