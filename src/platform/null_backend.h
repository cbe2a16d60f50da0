// The null backend: shows nothing, supplies no input and answers what a
// user who never acts would. It is the platform's backend until another is
// set, and the base of test doubles, which override only what they watch.
#pragma once

#include "platform/backend.h"

class NullBackend : public Backend {
public:
    void DialogOpened(const Window&) override {}
    void WindowChanged(const Window&, WindowChange) override {}
    void Paint(const Window&) override {}
    void CursorChanged(StockCursor) override {}
    // The default button, as Enter would choose it.
    int RunMessageBox(const MessageBoxRequest& box) override {
        return MessageBoxDefaultAnswer(box.type);
    }
    void ProgramStarted(std::string_view, std::string_view, UINT) override {}
    void DialogEnded(const Window&, int) override {}
    void ProcessExit(int) override {}
    // No input will ever come: the dialog is ended with IDCANCEL, so that a
    // modal loop cannot wait for ever.
    void WaitForInput(Window& dialog) override;
    void PollInput() override {}
    void PumpRunStarting(int) override {}
    bool KeyDown(int) override { return false; }
    ScreenSize Screen() override { return {640, 480}; }
};
