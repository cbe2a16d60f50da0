// The terminal backend: the dialog and its message boxes on a character
// screen, keys and mouse clicks turned into the window messages that the
// dialog manager and the core's message pump understand.
//
// Input. Each key becomes WM_KEYDOWN and WM_KEYUP aimed at the control in
// focus (the dialog when none has it); TranslateMessage gives the
// character keys their WM_CHAR. A character without a virtual key of its
// own (punctuation, accented letters) is a key press of no virtual key
// followed by its WM_CHAR, so that it too counts as a key press while an
// unzip runs. Shift and Control are reported through KeyDown for the key
// just posted. Alt with a character is WM_SYSCHAR. A press of the left
// button is WM_LBUTTONDOWN aimed at the control under it (the dialog when
// over no control), or WM_NCLBUTTONDOWN for the title line; its release is
// WM_LBUTTONUP aimed at the same window. Ctrl-C is the window's Close
// command while the dialog is idle; while the busy cursor is up (an unzip
// runs) it is a key press like any other, and so asks whether to abort.
//
// Drawing. The whole screen is drawn again when the dialog opens, when a
// window is painted, before the backend waits for input, when the cursor
// shape changes and around message boxes; only what changed is sent.
// The dialog is centred on the screen in cells, whatever pixel position
// the dialog procedure gave it, and follows the terminal's size.
#include "backends/terminal/terminal_backend.h"

#include <vector>

#include "platform/dialog_manager.h"
#include "platform/message_queue.h"
#include "platform/shown_text.h"
#include "backends/terminal/terminal_input.h"
#include "backends/terminal/terminal_layout.h"
#include "backends/terminal/terminal_screen.h"
#include "backends/terminal/terminal_session.h"
#include "backends/terminal/terminal_view.h"

namespace {

constexpr WPARAM HitCaption = 2;            // WM_NCLBUTTONDOWN: the title bar
constexpr LPARAM KeyPressFlags = 1;         // repeat count 1, bit 31 clear
constexpr LPARAM KeyReleaseFlags = static_cast<LPARAM>(0xC0000001u);
constexpr LPARAM AltFlags = 0x20000001;     // context code: Alt held
constexpr WPARAM NoVirtualKey = 0;

LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

// An open message box: what it shows (its control characters escaped) and
// which button has the focus.
struct OpenBox {
    std::string text;
    std::string title;
    UINT type;
    std::vector<BoxButton> buttons;
    int focus;
};

class TerminalBackend final : public Backend {
public:
    void DialogOpened(const Window& dialog) override {
        // The handle that input is aimed at; the backend itself only reads it.
        dialog_ = const_cast<HWND>(&dialog);
        Redraw();
    }

    // While the busy cursor is up, the static text that changes is the one
    // that names the file being unzipped: the progress is shown beside it.
    void WindowChanged(const Window& window, WindowChange change) override {
        if (busy_ && change == WindowChange::Text && window.kind == ControlKind::Static) {
            progress_.beside = &window;
        }
    }

    void Paint(const Window&) override { Redraw(); }

    // While the busy cursor is up, SIGTERM and SIGHUP end the unzip as its
    // abort does; one that the unzip did not take before it ended has the
    // signal's own action then.
    void CursorChanged(StockCursor shape) override {
        bool busy = shape == StockCursor::Wait;
        if (!busy && TerminationRequested() && !terminationAnswered_) {
            EndForTermination();
        }
        DeferTermination(busy);
        if (busy != busy_) {
            busy_ = busy;
            progress_ = Progress{};
            Redraw();
        }
    }

    int RunMessageBox(const MessageBoxRequest& request) override;

    // A program that started shares the terminal, and the dialog ends right
    // after it: give the terminal back to it now, so that its output lands
    // on the normal screen. A message box would take the terminal again.
    void ProgramStarted(std::string_view, std::string_view, UINT result) override {
        if (result >= 32) {
            handedOver_ = true;
            StopTerminal();
        }
    }

    void DialogEnded(const Window&, int) override {
        dialog_ = nullptr;
        edits_.clear();
        Redraw();
    }

    void ProcessExit(int) override { StopTerminal(); }

    void ArchiveProgress(int percent) override {
        if (busy_) {
            progress_.percent = percent;
            Redraw();
        }
    }

    void WaitForInput(Window&) override {
        Redraw();
        HandleDialogInput(ReadInput(true));
    }

    // One event at a time: each is posted and handled before the next is
    // read, so the Shift state reported belongs to the key in hand. SIGTERM
    // or SIGHUP is a click on the title bar, which asks the abort question
    // (answered at once, RunMessageBox).
    void PollInput() override {
        if (TerminationRequested() && !terminationPosted_ && dialog_ != nullptr) {
            terminationPosted_ = true;
            const CellRect frame = Frame();
            PostMessage(dialog_, WM_NCLBUTTONDOWN, HitCaption, PointParam(frame.col + 1, frame.row));
            return;
        }
        InputEvent event = ReadInput(false);
        if (event.kind != InputKind::None) {
            HandleDialogInput(event);
        }
    }

    void PumpRunStarting(int) override {}

    bool KeyDown(int virtualKey) override {
        return (virtualKey == VK_SHIFT && shift_) || (virtualKey == VK_CONTROL && control_);
    }

    ScreenSize Screen() override {
        return ScreenSize{ScreenCols() * BaseUnitX, ScreenRows() * BaseUnitY};
    }

private:
    void Redraw(bool repaint = false);
    CellRect Frame() const { return DialogFrame(*dialog_, ScreenRows(), ScreenCols()); }
    bool FitsScreen(const CellRect& frame) const {
        return frame.rows <= ScreenRows() && frame.cols <= ScreenCols();
    }
    BoxLayout LayOut(const OpenBox& box) const;

    void HandleDialogInput(const InputEvent& event);
    void PostKey(const InputEvent& event);
    void PostCharacter(unsigned char character);
    void PostPress(const InputEvent& event);
    void PostRelease(const InputEvent& event);

    int TerminationAnswer(UINT type);
    int AnswerKey(OpenBox& box, const InputEvent& event);
    int AnswerMnemonic(const OpenBox& box, unsigned char letter) const;
    int ButtonAt(const OpenBox& box, int row, int col) const;

    HWND dialog_ = nullptr;
    bool busy_ = false;
    Progress progress_;
    bool handedOver_ = false;  // a started program has the terminal
    bool terminationPosted_ = false;    // the click that SIGTERM or SIGHUP stands for
    bool terminationAnswered_ = false;  // a question answered for it
    bool shift_ = false;
    bool control_ = false;
    HWND pressed_ = nullptr;  // where the left button went down
    EditOffsets edits_;
    std::vector<OpenBox> boxes_;  // open message boxes, innermost last
};

// ------------------------------------------------------------------ drawing

BoxLayout TerminalBackend::LayOut(const OpenBox& box) const {
    CellRect screen{0, 0, ScreenRows(), ScreenCols()};
    CellRect over = screen;
    if (dialog_ != nullptr && FitsScreen(Frame())) {
        over = Frame();
    }
    return LayOutMessageBox(box.text, box.title, box.type, over, ScreenRows(), ScreenCols());
}

void TerminalBackend::Redraw(bool repaint) {
    if (handedOver_) {
        return;
    }
    ClearScreen(repaint);
    CursorSpot cursor;
    if (dialog_ != nullptr) {
        CellRect frame = Frame();
        if (FitsScreen(frame)) {
            cursor = DrawDialog(*dialog_, frame, busy_, progress_, edits_);
        } else {
            DrawTooSmall(frame);
        }
    }
    for (const OpenBox& box : boxes_) {
        DrawMessageBox(LayOut(box), box.title, box.type, box.focus);
    }
    if (!boxes_.empty()) {
        cursor = CursorSpot{};
    }
    PlaceCursor(cursor.row, cursor.col);
    ShowScreen();
}

// ------------------------------------------------------------ dialog input

void TerminalBackend::HandleDialogInput(const InputEvent& event) {
    shift_ = control_ = false;
    if (dialog_ == nullptr) {
        return;
    }
    switch (event.kind) {
    case InputKind::Key: PostKey(event); break;
    case InputKind::Char: PostCharacter(event.character); break;
    case InputKind::AltChar:
        PostMessage(dialog_->focus != nullptr ? dialog_->focus : dialog_,
                    WM_SYSCHAR, event.character, AltFlags);
        break;
    case InputKind::Press: PostPress(event); break;
    case InputKind::Release: PostRelease(event); break;
    case InputKind::Resize: Redraw(); break;
    case InputKind::Redraw: Redraw(true); break;
    case InputKind::None: break;
    }
}

void TerminalBackend::PostKey(const InputEvent& event) {
    HWND dialog = dialog_;
    if (event.control && event.virtualKey == 'C' && !busy_) {
        PostMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    HWND target = dialog->focus != nullptr ? dialog->focus : dialog;
    shift_ = event.shift;
    control_ = event.control;
    PostMessage(target, WM_KEYDOWN, static_cast<WPARAM>(event.virtualKey), KeyPressFlags);
    PostMessage(target, WM_KEYUP, static_cast<WPARAM>(event.virtualKey), KeyReleaseFlags);
}

void TerminalBackend::PostCharacter(unsigned char character) {
    HWND dialog = dialog_;
    HWND target = dialog->focus != nullptr ? dialog->focus : dialog;
    PostMessage(target, WM_KEYDOWN, NoVirtualKey, KeyPressFlags);
    PostMessage(target, WM_CHAR, character, KeyPressFlags);
    PostMessage(target, WM_KEYUP, NoVirtualKey, KeyReleaseFlags);
}

// The point is in pixels relative to the window aimed at: the middle of
// the cell, in the dialog manager's base units.
void TerminalBackend::PostPress(const InputEvent& event) {
    pressed_ = nullptr;
    CellRect frame = Frame();
    if (!FitsScreen(frame) || !frame.Contains(event.row, event.col)) {
        return;
    }
    HWND dialog = dialog_;
    int row = event.row - frame.row - 1;
    int col = event.col - frame.col - 1;
    int x = col * BaseUnitX + BaseUnitX / 2;
    int y = row * BaseUnitY + BaseUnitY / 2;
    if (row < 0) {
        PostMessage(dialog, WM_NCLBUTTONDOWN, HitCaption, PointParam(event.col, event.row));
        return;
    }
    HWND target = ControlAt(*dialog, row, col);
    if (target != nullptr) {
        CellRect cells = ControlCells(*target);
        x -= cells.col * BaseUnitX;
        y -= cells.row * BaseUnitY;
    } else {
        target = dialog;
    }
    pressed_ = target;
    PostMessage(target, WM_LBUTTONDOWN, 0, PointParam(x, y));
}

void TerminalBackend::PostRelease(const InputEvent&) {
    if (pressed_ != nullptr) {
        PostMessage(pressed_, WM_LBUTTONUP, 0, 0);
        pressed_ = nullptr;
    }
}

// ------------------------------------------------------------ message boxes

// A box open, or opened, after SIGTERM or SIGHUP during an unzip: Yes to
// the abort question, Cancel where the box offers it (the overwrite
// question's abort), else its default.
int TerminalBackend::TerminationAnswer(UINT type) {
    if ((type & 0x0F) == MB_YESNO) {
        terminationAnswered_ = true;
        return IDYES;
    }
    if (MessageBoxOffers(type, IDCANCEL)) {
        terminationAnswered_ = true;
        return IDCANCEL;
    }
    return MessageBoxDefaultAnswer(type);
}

// Enter or Space answers with the button in focus; Tab and the arrows move
// the focus; Esc (and Ctrl-C) answers Cancel, or No where there is no
// Cancel; a button's letter, with or without Alt, answers with it.
// 0: no answer yet.
int TerminalBackend::AnswerKey(OpenBox& box, const InputEvent& event) {
    int count = static_cast<int>(box.buttons.size());
    switch (event.virtualKey) {
    case VK_RETURN:
    case VK_SPACE: return box.buttons[box.focus].answer;
    case VK_ESCAPE: break;
    case VK_TAB: box.focus = (box.focus + (event.shift ? count - 1 : 1)) % count; return 0;
    case VK_RIGHT:
    case VK_DOWN: box.focus = (box.focus + 1) % count; return 0;
    case VK_LEFT:
    case VK_UP: box.focus = (box.focus + count - 1) % count; return 0;
    default:
        if (event.control && event.virtualKey == 'C') {
            break;
        }
        return event.virtualKey >= 'A' && event.virtualKey <= 'Z'
                   ? AnswerMnemonic(box, static_cast<unsigned char>(event.virtualKey))
                   : 0;
    }
    for (int escape : {IDCANCEL, IDNO, IDOK}) {
        if (MessageBoxOffers(box.type, escape)) {
            return escape;
        }
    }
    return 0;
}

int TerminalBackend::AnswerMnemonic(const OpenBox& box, unsigned char letter) const {
    for (const BoxButton& button : box.buttons) {
        if (MnemonicOf(button.label) == static_cast<char>(letter)) {
            return button.answer;
        }
    }
    return 0;
}

int TerminalBackend::ButtonAt(const OpenBox& box, int row, int col) const {
    BoxLayout layout = LayOut(box);
    for (size_t i = 0; i < layout.buttonCols.size(); ++i) {
        CellRect cells{layout.frame.row + layout.buttonRow, layout.frame.col + layout.buttonCols[i],
                       1, BoxButtonWidth};
        if (cells.Contains(row, col)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The box's own modal loop. A click answers when the button is released
// over the button it was pressed on.
int TerminalBackend::RunMessageBox(const MessageBoxRequest& request) {
    OpenBox opened{ShownAnsiLines(request.text), ShownAnsiLines(request.title), request.type,
                   BoxButtons(request.type), 0};
    int wanted = MessageBoxDefaultAnswer(request.type);
    for (size_t i = 0; i < opened.buttons.size(); ++i) {
        if (opened.buttons[i].answer == wanted) {
            opened.focus = static_cast<int>(i);
        }
    }
    boxes_.push_back(opened);
    if (handedOver_) {
        handedOver_ = false;
        StartTerminal();
    }
    int answer = 0;
    int pressedButton = -1;
    while (answer == 0) {
        Redraw();
        OpenBox& box = boxes_.back();
        if (TerminationRequested()) {
            answer = TerminationAnswer(box.type);
            break;
        }
        InputEvent event = ReadInput(true);
        switch (event.kind) {
        case InputKind::Key: answer = AnswerKey(box, event); break;
        case InputKind::Char: break;
        case InputKind::AltChar: answer = AnswerMnemonic(box, event.character); break;
        case InputKind::Press:
            pressedButton = ButtonAt(box, event.row, event.col);
            if (pressedButton >= 0) {
                box.focus = pressedButton;
            }
            break;
        case InputKind::Release:
            if (pressedButton >= 0 && ButtonAt(box, event.row, event.col) == pressedButton) {
                answer = box.buttons[pressedButton].answer;
            }
            pressedButton = -1;
            break;
        case InputKind::Redraw: Redraw(true); break;
        case InputKind::Resize:
        case InputKind::None: break;
        }
    }
    boxes_.pop_back();
    Redraw();
    return answer;
}

}  // namespace

Backend* CreateTerminalBackend() {
    if (!StartTerminal()) {
        return nullptr;
    }
    return new TerminalBackend();
}
