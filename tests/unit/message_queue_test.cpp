// The message queue: order, painting, key translation, the aim of input
// and the runs of the pump that the headless interrupts count.
#include <gtest/gtest.h>

#include <sstream>

#include "dialog_template_fixture.h"
#include "platform/backend.h"
#include "platform/dialog_manager.h"
#include "backends/headless/headless_backend.h"
#include "platform/message_queue.h"
#include "platform/process_globals.h"

namespace {

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { Use(""); }
    void TearDown() override {
        ResetProcessGlobals();
        SetActiveBackend(nullptr);
    }
    // A fresh queue, a headless backend running script, and an open dialog.
    void Use(std::string_view script) {
        ResetMessageQueue();
        transcript_.str("");
        backend_ = CreateHeadlessBackend(script, transcript_);
        SetActiveBackend(backend_.get());
        std::vector<uint8_t> bytes = dialog_fixture::MainDialogTemplate();
        dialog_ = CreateDialogFromTemplate(bytes.data(), bytes.size());
        dialog_->opened = true;
        backend_->DialogOpened(*dialog_);
        transcript_.str("");
    }
    HWND Dialog() { return dialog_.get(); }
    HWND Item(int id) { return GetDlgItem(Dialog(), id); }

    // Every message of one run of the pump, as "window:message" with the
    // window's id (-1 for none).
    std::vector<std::string> PumpRun() {
        std::vector<std::string> seen;
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            int id = message.hwnd == nullptr ? -1 : message.hwnd->id;
            seen.push_back(std::to_string(id) + ":" + std::to_string(message.message));
        }
        return seen;
    }

    std::ostringstream transcript_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Window> dialog_;
};

TEST_F(QueueTest, OldestFirstThenOnePaintPerWindow) {
    InvalidateRect(Item(109), nullptr, FALSE);
    PostMessage(Item(1), WM_LBUTTONDOWN, 0, 0);
    InvalidateRect(Item(109), nullptr, FALSE);
    PostMessage(Dialog(), WM_NCLBUTTONDOWN, 2, 0);
    PostMessage(nullptr, WM_NULL, 0, 0);
    InvalidateRect(Dialog(), nullptr, TRUE);
    EXPECT_EQ(PumpRun(), (std::vector<std::string>{"1:513", "0:161", "-1:0", "109:15", "0:15"}));
    EXPECT_EQ(PumpRun(), std::vector<std::string>{});

    // A paint that is never dispatched stays due; a dispatched one is done.
    InvalidateRect(Item(109), nullptr, FALSE);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    DispatchMessage(&message);
    EXPECT_FALSE(Item(109)->needsPaint);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, InputIsAimedAtTheDialogAChildOrAnotherWindow) {
    std::vector<uint8_t> bytes = dialog_fixture::MainDialogTemplate();
    auto other = CreateDialogFromTemplate(bytes.data(), bytes.size());
    PostMessage(Dialog(), WM_NCLBUTTONDOWN, 2, 0);
    PostMessage(Item(106), WM_KEYDOWN, 'A', 1);
    PostMessage(GetDlgItem(other.get(), 1), WM_LBUTTONDOWN, 0, 0);
    MSG message;
    std::vector<bool> aimedAtDialog;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        aimedAtDialog.push_back(message.hwnd == Dialog() || GetParent(message.hwnd) == Dialog());
    }
    EXPECT_EQ(aimedAtDialog, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(GetParent(Dialog()), nullptr);  // no owner
    EXPECT_EQ(GetParent(nullptr), nullptr);

    // Messages for a dialog that goes away are dropped with it.
    PostMessage(GetDlgItem(other.get(), 1), WM_LBUTTONDOWN, 0, 0);
    InvalidateRect(other.get(), nullptr, FALSE);
    PostMessage(Item(1), WM_LBUTTONDOWN, 0, 0);
    DropMessagesFor(other.get());
    EXPECT_EQ(PumpRun(), std::vector<std::string>{"1:513"});
}

TEST_F(QueueTest, TranslateMessageMakesTheCharacterNext) {
    struct Case {
        UINT message;
        WPARAM key;
        bool shift;
        UINT charMessage;  // 0: no character
        WPARAM character;
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'A', false, WM_CHAR, 'a'},   {WM_KEYDOWN, 'A', true, WM_CHAR, 'A'},
        {WM_KEYDOWN, '7', false, WM_CHAR, '7'},   {WM_KEYDOWN, VK_RETURN, false, WM_CHAR, 13},
        {WM_KEYDOWN, VK_BACK, false, WM_CHAR, 8}, {WM_KEYDOWN, VK_LEFT, false, 0, 0},
        {WM_SYSKEYDOWN, 'U', false, WM_SYSCHAR, 'u'}, {WM_KEYUP, 'A', false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ResetMessageQueue();
        if (c.shift) {
            PostMessage(Item(106), WM_KEYDOWN, VK_SHIFT, 1);
        }
        PostMessage(Item(106), c.message, c.key, 0x001E0001);
        PostMessage(Dialog(), WM_NULL, 0, 0);
        MSG message;
        ASSERT_TRUE(TakeMessage(&message));
        if (c.shift) {
            ASSERT_TRUE(TakeMessage(&message));
            EXPECT_LT(GetKeyState(VK_SHIFT), 0);
        }
        EXPECT_EQ(TranslateMessage(&message), c.charMessage != 0);
        ASSERT_TRUE(TakeMessage(&message));
        if (c.charMessage != 0) {
            EXPECT_EQ(message.message, c.charMessage);
            EXPECT_EQ(message.wParam, c.character);
            EXPECT_EQ(message.lParam, 0x001E0001);  // bit 31 clear: a press
            EXPECT_EQ(message.hwnd, Item(106));
            ASSERT_TRUE(TakeMessage(&message));
        }
        EXPECT_EQ(message.message, WM_NULL);
    }
}

// A run of the pump begins with the first PeekMessage after PeekMessage said
// FALSE or a message box was shown; an interrupt's click comes just before
// the first message of its run.
TEST_F(QueueTest, InterruptsArriveBeforeTheirRun) {
    Use("interrupt 2 1\ninterrupt 3 0\ninterrupt 3 106\n");
    EXPECT_EQ(PumpRun(), std::vector<std::string>{});              // run 1
    PostMessage(Item(109), WM_PAINT, 0, 0);
    EXPECT_EQ(PumpRun(), (std::vector<std::string>{"109:15", "1:513"}));  // run 2
    MSG message;
    PostMessage(Item(109), WM_PAINT, 0, 0);
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));  // run 3 starts
    EXPECT_EQ(message.message, WM_PAINT);                          // queued before it
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_NCLBUTTONDOWN);
    EXPECT_EQ(message.hwnd, Dialog());
    MessageBox(Dialog(), "Abort unzip operation?", "Title", MB_YESNO);  // run 3 ends
    EXPECT_EQ(PumpRun(), std::vector<std::string>{"106:513"});     // run 4
    EXPECT_EQ(PumpRun(), std::vector<std::string>{});              // run 5

    // The modal loop's reads are not runs of the pump.
    Use("interrupt 1 1\n");
    PostMessage(Item(2), WM_NULL, 0, 0);
    ASSERT_TRUE(TakeMessage(&message));
    EXPECT_FALSE(TakeMessage(&message));
    EXPECT_EQ(PumpRun(), std::vector<std::string>{"1:513"});
}

}  // namespace
