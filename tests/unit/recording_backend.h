// The tests' backend: records the message boxes, dialogs, cursor changes
// and pump runs that a user would have met, answers each box from a queue
// of answers (else with its default button), and, as the null backend
// does, ends every dialog as soon as it waits for input. It is the active
// backend for its lifetime.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_manager.h"
#include "platform/null_backend.h"

class RecordingBackend : public NullBackend {
public:
    struct Box {
        std::string text;
        std::string title;
        UINT type;
        bool hasOwner;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;           // taken in order; then the default button
    std::vector<std::string> events;    // "box" and "dialog", in order
    std::vector<int> dialogControlIds;  // of the dialog opened last
    int pumpRuns = 0;
    int cursorChanges = 0;

    RecordingBackend() { SetActiveBackend(this); }
    ~RecordingBackend() override { SetActiveBackend(nullptr); }
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    void DialogOpened(const Window& dialog) override {
        events.push_back("dialog");
        dialogControlIds.clear();
        for (const auto& control : dialog.controls) {
            dialogControlIds.push_back(control->id);
        }
    }
    void CursorChanged(StockCursor) override { ++cursorChanges; }
    int RunMessageBox(const MessageBoxRequest& box) override {
        events.push_back("box");
        boxes.push_back({std::string(box.text), std::string(box.title), box.type,
                         box.owner != nullptr});
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        return MessageBoxDefaultAnswer(box.type);
    }
    void PumpRunStarting(int) override { ++pumpRuns; }
};
