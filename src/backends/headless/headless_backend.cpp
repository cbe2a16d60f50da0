// The headless backend.
//
// Dialog actions run one per wait of the modal loop, in file order. When
// they are used up and the dialog is still open, it gets the window's Close
// command; should a dialog ignore that twice, the backend reports it and
// ends the dialog, so that an unattended run always ends.
//
// Transcript fields: texts are converted from the Windows character set to
// UTF-8; checked, visible and enabled are JSON booleans; a check event's
// state is 0 or 1, as the script writes it.
#include "backends/headless/headless_backend.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/charsets.h"
#include "platform/host_services.h"
#include "platform/dialog_manager.h"
#include "backends/headless/json_object.h"
#include "backends/headless/script.h"
#include "platform/message_queue.h"

namespace {

constexpr WPARAM HTCAPTION = 2;

LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | (static_cast<DWORD>(y & 0xFFFF) << 16));
}

// A transcript line: an object whose first field names the event.
JsonObject Event(std::string_view name) {
    JsonObject event;
    event.String("event", name);
    return event;
}

std::string ControlsJson(const Window& dialog) {
    std::string json = "[";
    for (const auto& control : dialog.controls) {
        if (json.size() > 1) {
            json += ",";
        }
        json += JsonObject()
                    .Number("id", control->id)
                    .String("text", AnsiToUtf8(control->text))
                    .Bool("checked", control->checked)
                    .Bool("visible", control->visible)
                    .Bool("enabled", control->enabled)
                    .Finish();
    }
    return json + "]";
}

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(std::string_view scriptText, TranscriptWriter write)
        : write_(std::move(write)), script_(ParseScript(scriptText)) {
        for (const ScriptError& error : script_.errors) {
            Error(error.text, error.line);
        }
    }

    bool HasMalformedLines() const { return !script_.errors.empty(); }

    // Reports a problem met before the script runs (no line).
    void Error(std::string_view text, int line = 0) {
        JsonObject event = Event("error");
        event.String("text", text);
        if (line > 0) {
            event.Number("line", line);
        }
        Emit(event);
    }

    void DialogOpened(const Window& dialog) override {
        dialog_ = &dialog;
        closesSent_ = 0;
        Emit(Event("dialog")
                 .String("title", AnsiToUtf8(dialog.text))
                 .Number("x", dialog.left)
                 .Number("y", dialog.top)
                 .Raw("controls", ControlsJson(dialog)));
    }

    void WindowChanged(const Window& window, WindowChange change) override {
        if (!write_) {
            return;
        }
        switch (change) {
        case WindowChange::Text:
            Emit(Event("text").Number("id", window.id).String("text", AnsiToUtf8(window.text)));
            break;
        case WindowChange::Check:
            Emit(Event("check").Number("id", window.id).Number("state", window.checked ? 1 : 0));
            break;
        case WindowChange::Visible:
            Emit(Event("show").Number("id", window.id).Bool("visible", window.visible));
            break;
        case WindowChange::Enabled:
            Emit(Event("enable").Number("id", window.id).Bool("enabled", window.enabled));
            break;
        case WindowChange::Default:
            Emit(Event("default").Number("id", window.defaultId));
            break;
        default:
            break;  // nothing a transcript reader needs: style, focus, caret, moves, paint
        }
    }

    void Paint(const Window&) override {}

    void CursorChanged(StockCursor shape) override {
        Emit(Event("cursor").String("shape", shape == StockCursor::Wait ? "wait" : "arrow"));
    }

    // The next queued answer when the box offers it, else the default button.
    int RunMessageBox(const MessageBoxRequest& box) override {
        int answer = MessageBoxDefaultAnswer(box.type);
        if (!script_.answers.empty()) {
            QueuedAnswer queued = script_.answers.front();
            script_.answers.pop_front();
            if (MessageBoxOffers(box.type, queued.answer)) {
                answer = queued.answer;
            } else {
                Error("the message box has no \"" + queued.word + "\" button", queued.line);
            }
        }
        JsonObject event = Event("messagebox");
        bool ownedByDialog = box.owner != nullptr && box.owner->parent == nullptr;
        if (ownedByDialog) {
            event.String("owner", "dialog");
        } else {
            event.Null("owner");
        }
        Emit(event.String("title", AnsiToUtf8(box.title))
                 .String("text", AnsiToUtf8(box.text))
                 .Number("type", box.type)
                 .Number("answer", answer));
        return answer;
    }

    void ProgramStarted(std::string_view commandLine, std::string_view directory,
                        UINT result) override {
        Emit(Event("exec")
                 .String("command", AnsiToUtf8(commandLine))
                 .String("directory", directory)
                 .Number("result", result));
    }

    void DialogEnded(const Window& dialog, int result) override {
        Emit(Event("enddialog").Number("result", result).Raw("controls", ControlsJson(dialog)));
        dialog_ = nullptr;
    }

    void ProcessExit(int code) override {
        Emit(Event("exit").Number("code", code));
    }

    void WaitForInput(Window& dialog) override {
        if (nextAction_ < script_.actions.size()) {
            RunAction(dialog, script_.actions[nextAction_++]);
        } else if (closesSent_ < 2) {
            ++closesSent_;
            PostMessage(&dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            Error("the dialog did not close");
            EndDialog(&dialog, 0);
        }
    }

    void PollInput() override {}

    void PumpRunStarting(int run) override {
        for (const PumpInterrupt& interrupt : script_.interrupts) {
            if (interrupt.run == run) {
                PostClick(interrupt.id, interrupt.line);
            }
        }
    }

    bool KeyDown(int virtualKey) override {
        return virtualKey == VK_SHIFT && shiftDown_;
    }

    ScreenSize Screen() override {
        return {HeadlessScreenWidth, HeadlessScreenHeight};
    }

private:
    void Emit(JsonObject& event) {
        if (write_) {
            write_(event.FinishLine());
        }
    }

    // The control an action names; reports an error when there is none or
    // it is of the wrong kind.
    Window* Control(const Window& dialog, const DialogAction& action, ControlKind kind,
                    const char* kindName) {
        Window* control = FindControl(dialog, action.id);
        if (control == nullptr) {
            Error("no control " + std::to_string(action.id), action.line);
        } else if (control->kind != kind) {
            Error("control " + std::to_string(action.id) + " is not " + kindName, action.line);
            return nullptr;
        }
        return control;
    }

    // The user's click on a control: a left button press in its middle.
    void PostControlClick(Window& control) {
        RECT rect = WindowScreenRect(control);
        PostMessage(&control, WM_LBUTTONDOWN, 0,
                    PointParam((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2));
    }

    void RunAction(Window& dialog, const DialogAction& action) {
        switch (action.kind) {
        case ActionKind::Set:
            if (Window* edit = Control(dialog, action, ControlKind::Edit, "an edit field")) {
                // The folder field's text: folders the sets cannot carry
                // arrive as the aliases the host gives them.
                UserReplaceText(*edit, Utf8ToAnsi(HostCarriedPath(action.text)));
            }
            break;
        case ActionKind::Check:
            if (Window* box = Control(dialog, action, ControlKind::Button, "a check box")) {
                if (!box->IsCheckBox()) {
                    Error("control " + std::to_string(action.id) + " is not a check box",
                          action.line);
                } else if (box->checked != (action.value != 0)) {
                    PostControlClick(*box);
                }
            }
            break;
        case ActionKind::Press:
            if (Window* button = Control(dialog, action, ControlKind::Button, "a button")) {
                PostControlClick(*button);
            }
            break;
        case ActionKind::Shift:
            shiftDown_ = action.value != 0;
            break;
        }
    }

    // An interrupt's click: on a control, or on the dialog's title bar.
    void PostClick(int id, int line) {
        if (dialog_ == nullptr) {
            Error("no dialog to interrupt", line);
            return;
        }
        // A message is aimed at a handle, and a handle is the window object.
        auto* dialog = const_cast<Window*>(dialog_);
        if (id == 0) {
            RECT rect = WindowScreenRect(*dialog);
            PostMessage(dialog, WM_NCLBUTTONDOWN, HTCAPTION,
                        PointParam((rect.left + rect.right) / 2,
                                   rect.top + FrameWidth + CaptionHeight / 2));
        } else if (Window* control = FindControl(*dialog, id)) {
            PostControlClick(*control);
        } else {
            Error("no control " + std::to_string(id), line);
        }
    }

    TranscriptWriter write_;
    Script script_;
    size_t nextAction_ = 0;
    bool shiftDown_ = false;
    const Window* dialog_ = nullptr;
    int closesSent_ = 0;
};

// The whole of stream, or false when reading it failed.
bool ReadAll(std::FILE* stream, std::string& text) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        text.append(buffer, got);
    }
    return std::ferror(stream) == 0;
}

// A transcript file, closed with the last copy of its writer. The stream
// is unbuffered (standard error is so already): each line goes to the file
// at once, with one write.
TranscriptWriter FileWriter(std::FILE* file, bool owned) {
    if (owned) {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    std::shared_ptr<std::FILE> handle(file, [owned](std::FILE* f) {
        if (owned) {
            std::fclose(f);
        }
    });
    return [handle](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), handle.get());
    };
}

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(std::string_view script, TranscriptWriter write) {
    return std::make_unique<HeadlessBackend>(script, std::move(write));
}

std::unique_ptr<Backend> CreateHeadlessBackendFromEnvironment(bool* scriptRuns) {
    std::vector<std::string> problems;
    std::FILE* file = nullptr;
    const char* transcriptPath = std::getenv("SFX_TRANSCRIPT");
    if (transcriptPath != nullptr && *transcriptPath != '\0') {
        file = std::fopen(transcriptPath, "wb");
        if (file == nullptr) {
            problems.push_back(std::string("cannot write the transcript ") + transcriptPath);
        }
    }
    std::string script;
    bool readable = true;
    const char* scriptPath = std::getenv("SFX_SCRIPT");
    if (scriptPath != nullptr && std::string_view(scriptPath) == "-") {
        ReadAll(stdin, script);
    } else if (scriptPath != nullptr) {
        std::FILE* in = std::fopen(scriptPath, "rb");
        if (in == nullptr || !ReadAll(in, script)) {
            problems.push_back(std::string("cannot read the script ") + scriptPath);
            script.clear();
            readable = false;
        }
        if (in != nullptr) {
            std::fclose(in);
        }
    }
    auto backend = std::make_unique<HeadlessBackend>(
        script, file != nullptr ? FileWriter(file, true) : FileWriter(stderr, false));
    if (scriptRuns != nullptr) {
        *scriptRuns = readable && !backend->HasMalformedLines();
    }
    for (const std::string& problem : problems) {
        backend->Error(problem);
    }
    return backend;
}
