// Message boxes: the default answer of each type, scripted answers, answers
// a box does not offer, and the owner as the transcript records it.
#include <gtest/gtest.h>

#include <sstream>

#include "dialog_template_fixture.h"
#include "platform/backend.h"
#include "platform/dialog_manager.h"
#include "backends/headless/headless_backend.h"

namespace {

TEST(MessageBoxRules, DefaultAnswerOfEachType) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONHAND, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},  // the abort question
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxDefaultAnswer(c.type), c.answer) << std::hex << c.type;
    }
    EXPECT_TRUE(MessageBoxOffers(MB_YESNOCANCEL, IDCANCEL));
    EXPECT_FALSE(MessageBoxOffers(MB_YESNO, IDCANCEL));
    EXPECT_FALSE(MessageBoxOffers(MB_OK, IDYES));
    EXPECT_TRUE(MessageBoxOffers(MB_OKCANCEL, IDOK));
}

class ScriptedBoxes : public ::testing::Test {
protected:
    void Run(std::string_view script) {
        backend_ = CreateHeadlessBackend(script, transcript_);
        SetActiveBackend(backend_.get());
    }
    void TearDown() override { SetActiveBackend(nullptr); }

    std::ostringstream transcript_;
    std::unique_ptr<Backend> backend_;
};

TEST_F(ScriptedBoxes, AnswersAreTakenInOrderAndCheckedAgainstTheButtons) {
    Run("answer no\nanswer cancel\nanswer yes\n");
    std::vector<uint8_t> bytes = dialog_fixture::MainDialogTemplate();
    auto dialog = CreateDialogFromTemplate(bytes.data(), bytes.size());

    EXPECT_EQ(MessageBox(dialog.get(), "Replace?", "T", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Done", "T", MB_OK), IDOK);  // cancel is not offered
    EXPECT_EQ(MessageBox(dialog.get(), "Abort?", "T", 0x0124), IDYES);
    EXPECT_EQ(MessageBox(dialog.get(), "Abort?", "T", 0x0124), IDNO);  // none left: default
    // A control is no dialog: recorded as no owner.
    EXPECT_EQ(MessageBox(GetDlgItem(dialog.get(), 1), "x", "T", MB_OKCANCEL), IDOK);

    EXPECT_EQ(transcript_.str(),
              "{\"event\":\"messagebox\",\"owner\":\"dialog\",\"title\":\"T\",\"text\":\"Replace?\","
              "\"type\":3,\"answer\":7}\n"
              "{\"event\":\"error\",\"text\":\"the message box has no \\\"cancel\\\" button\","
              "\"line\":2}\n"
              "{\"event\":\"messagebox\",\"owner\":null,\"title\":\"T\",\"text\":\"Done\","
              "\"type\":0,\"answer\":1}\n"
              "{\"event\":\"messagebox\",\"owner\":\"dialog\",\"title\":\"T\",\"text\":\"Abort?\","
              "\"type\":292,\"answer\":6}\n"
              "{\"event\":\"messagebox\",\"owner\":\"dialog\",\"title\":\"T\",\"text\":\"Abort?\","
              "\"type\":292,\"answer\":7}\n"
              "{\"event\":\"messagebox\",\"owner\":null,\"title\":\"T\",\"text\":\"x\","
              "\"type\":1,\"answer\":1}\n");
}

// The texts are in the Windows character set; the transcript is UTF-8 with
// JSON escapes, and a line feed stays a line feed inside the string.
TEST_F(ScriptedBoxes, TextsAreConvertedAndEscaped) {
    Run("");
    MessageBox(nullptr, "Caf\xE9 \"C:\\T\"\n\ttab\x01", "\x80 5", MB_OK | MB_ICONHAND);
    EXPECT_EQ(transcript_.str(),
              "{\"event\":\"messagebox\",\"owner\":null,\"title\":\"\xE2\x82\xAC 5\","
              "\"text\":\"Caf\xC3\xA9 \\\"C:\\\\T\\\"\\n\\ttab\\u0001\",\"type\":16,\"answer\":1}\n");
}

}  // namespace
