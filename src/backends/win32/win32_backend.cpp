// The Windows backend (see win32_backend.h and native_dialog.h).
//
// The portable dialog manager keeps every window's state, runs the modal
// loop and calls the dialog procedure with the messages and parameters of
// 16-bit Windows. This backend shows that state in a native dialog made from
// the same template, and turns what the user does there into the window
// messages the portable side expects: a click on a control becomes
// WM_LBUTTONDOWN on that control (so that during an unzip it asks the abort
// question, as any input aimed at the dialog does), an edit the field's new
// text, the Close command WM_SYSCOMMAND SC_CLOSE. Windows' own message queue
// is read while the modal loop waits (WaitForInput) and whenever the
// portable queue runs dry (PollInput, the abort pump's turn).
#include "backends/win32/win32_backend.h"

#include <map>
#include <string>

#include "backends/win32/native_dialog.h"
#include "platform/charsets.h"
#include "platform/dialog_manager.h"
#include "platform/host_services.h"
#include "platform/message_queue.h"

namespace {

native::ControlClass ClassOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Button: return native::ControlClass::Button;
    case ControlKind::Edit: return native::ControlClass::Edit;
    default: return native::ControlClass::Static;
    }
}

native::DialogTemplate TemplateOf(const Window& dialog) {
    native::DialogTemplate shape;
    shape.style = dialog.style;
    shape.x = dialog.x;
    shape.y = dialog.y;
    shape.cx = dialog.cx;
    shape.cy = dialog.cy;
    shape.title = AnsiToUtf8(dialog.text);
    shape.fontSize = dialog.fontSize;
    shape.fontName = AnsiToUtf8(dialog.fontName);
    for (const auto& control : dialog.controls) {
        native::ControlTemplate item;
        item.id = control->id;
        item.kind = ClassOf(control->kind);
        item.style = control->style;
        item.x = control->x;
        item.y = control->y;
        item.cx = control->cx;
        item.cy = control->cy;
        item.text = AnsiToUtf8(control->text);
        shape.controls.push_back(item);
    }
    return shape;
}

class Win32Backend final : public Backend, private native::DialogEvents {
public:
    void DialogOpened(const Window& dialog) override {
        dialog_ = const_cast<Window*>(&dialog);
        native_ = native::OpenDialog(TemplateOf(dialog), *this);
        for (const auto& control : dialog.controls) {
            Show(*control);
        }
        Place(dialog);
        native::SetDefault(native_, dialog.defaultId);
        if (dialog.focus != nullptr) {
            native::SetFocus(native_, dialog.focus->id);
        }
    }

    void WindowChanged(const Window& window, WindowChange change) override {
        if (native_ == nullptr) {
            return;
        }
        const int id = window.parent == nullptr ? 0 : window.id;
        switch (change) {
        case WindowChange::Text:
            // The user's own typing stays as typed: the field holds its
            // Windows-set form (an alias, say), the native control the text.
            if (const auto typed = typed_.find(id); typed != typed_.end() && typed->second == window.text) {
                break;
            }
            typed_.erase(id);
            native::SetText(native_, id, AnsiToUtf8(window.text));
            break;
        case WindowChange::Check: native::SetCheck(native_, id, window.checked); break;
        case WindowChange::Visible: native::SetVisible(native_, id, window.visible); break;
        case WindowChange::Enabled: native::SetEnabled(native_, id, window.enabled); break;
        case WindowChange::Default: native::SetDefault(native_, window.defaultId); break;
        case WindowChange::Focus:
            if (window.focus != nullptr) {
                native::SetFocus(native_, window.focus->id);
            }
            break;
        case WindowChange::Moved: Place(window); break;
        default: break;  // the native controls draw their own styles, carets and paint
        }
    }

    void Paint(const Window&) override {}

    void CursorChanged(StockCursor shape) override {
        native::SetWaitCursor(shape == StockCursor::Wait);
    }

    int RunMessageBox(const MessageBoxRequest& box) override {
        const native::DialogHandle owner = box.owner != nullptr && box.owner == dialog_ ? native_ : nullptr;
        return native::ShowMessageBox(owner, AnsiToUtf8(box.text), AnsiToUtf8(box.title), box.type);
    }

    void ProgramStarted(std::string_view, std::string_view, UINT) override {}

    void DialogEnded(const Window&, int) override {
        if (native_ != nullptr) {
            native::CloseDialog(native_);
        }
        native_ = nullptr;
        dialog_ = nullptr;
        typed_.clear();
    }

    void ProcessExit(int) override {}

    void WaitForInput(Window&) override {
        native::WaitAndDispatch();
    }

    void PollInput() override {
        native::DispatchPending();
    }

    void PumpRunStarting(int) override {}

    bool KeyDown(int virtualKey) override {
        return native::KeyDown(virtualKey);
    }

    ScreenSize Screen() override {
        return {native::ScreenWidth(), native::ScreenHeight()};
    }

private:
    // The portable side centres the dialog by the size its own base units
    // give; the native dialog keeps that centre at its real size.
    void Place(const Window& dialog) {
        RECT portable;
        GetWindowRect(const_cast<Window*>(&dialog), &portable);
        native::PlaceDialog(native_, (portable.left + portable.right) / 2, (portable.top + portable.bottom) / 2);
    }

    void Show(const Window& control) {
        native::SetCheck(native_, control.id, control.checked);
        native::SetEnabled(native_, control.id, control.enabled);
        native::SetVisible(native_, control.id, control.visible);
    }

    // ---- what the user did to the native dialog

    void Clicked(int id) override {
        if (dialog_ == nullptr) {
            return;
        }
        if (Window* control = FindControl(*dialog_, id)) {
            PostMessage(control, WM_LBUTTONDOWN, 0, 0);
        }
    }

    void Edited(int id, const std::string& text) override {
        if (dialog_ == nullptr) {
            return;
        }
        if (Window* edit = FindControl(*dialog_, id)) {
            typed_[id] = Utf8ToAnsi(HostCarriedPath(text));
            UserReplaceText(*edit, typed_[id]);
        }
    }

    void CloseAsked() override {
        if (dialog_ != nullptr) {
            PostMessage(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }

    Window* dialog_ = nullptr;
    native::DialogHandle native_ = nullptr;
    std::map<int, std::string> typed_;  // by id: the field's text from the user's typing
};

}  // namespace

Backend* CreateWin32Backend() {
    return new Win32Backend();
}
