// A backend that shows nothing and answers every message box with its
// default button: for the benchmark and the fuzz target, which run the
// decoder where the message pump runs after each write.
#pragma once

#include "platform/backend.h"

class SilentBackend : public Backend {
public:
    void DialogOpened(const Window&) override {}
    void WindowChanged(const Window&, WindowChange) override {}
    void Paint(const Window&) override {}
    void CursorChanged(StockCursor) override {}
    int RunMessageBox(const MessageBoxRequest& box) override { return MessageBoxDefaultAnswer(box.type); }
    void ProgramStarted(std::string_view, std::string_view, UINT) override {}
    void DialogEnded(const Window&, int) override {}
    void ProcessExit(int) override {}
    void WaitForInput(Window&) override {}
    void PollInput() override {}
    void PumpRunStarting(int) override {}
    bool KeyDown(int) override { return false; }
    ScreenSize Screen() override { return {640, 480}; }
};
