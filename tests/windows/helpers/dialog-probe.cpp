// dialog-probe: reads and drives the self-extractor's native dialog and its
// message boxes from outside, as a test needs them, through user32 alone.
//
//   dialog-probe controls TITLE    waits for the dialog whose title is TITLE,
//                                  prints its default button and one line per
//                                  control: id, class, check state, enabled,
//                                  visible, text
//   dialog-probe rect TITLE ID     the control's screen rectangle (ID 0: the
//                                  dialog's): its middle "x y" and its size
//   dialog-probe set TITLE ID TEXT sets an edit field's text (as typing would)
//   dialog-probe click TITLE ID    clicks a button (BM_CLICK)
//   dialog-probe click-busy TITLE START ID
//                                  clicks START, waits until that button is
//                                  disabled (the unzip it started runs), then
//                                  clicks ID
//   dialog-probe box TITLE         waits for a message box titled TITLE,
//                                  drawn, and prints its text (line feeds as
//                                  they are)
//   dialog-probe answer TITLE ID   clicks the button ID of that message box
//   dialog-probe gone TITLE        waits until no window has the title
//
// Each waits up to 20 s; exit code 0 when done, 1 when the window never
// came (or never went), 2 for bad use. Texts are UTF-8; the text to set is
// taken from Windows' UTF-16 command line, where nothing is lost.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* utf8) {
    wchar_t buffer[1024];
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buffer, 1024);
    return buffer;
}

std::string Utf8(const std::wstring& wide) {
    char buffer[4096];
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (!IsWindowVisible(window) || ClassOf(window) != L"#32770" || TextOf(window) != search->title) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

// The dialog and its message boxes have titles of their own ("Orvane
// Self-Extractor - NAME" and "Orvane Self-Extractor").
HWND Find(const std::wstring& title) {
    Search search{title};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for the window and for it to be drawn (nothing left to paint).
HWND WaitFor(const std::wstring& title) {
    for (int tries = 0; tries < 200; ++tries) {
        if (HWND window = Find(title)) {
            RECT update;
            if (!GetUpdateRect(window, &update, FALSE)) {
                Sleep(300);  // the controls draw themselves after the frame
                return window;
            }
        }
        Sleep(100);
    }
    std::fprintf(stderr, "dialog-probe: no window \"%s\"\n", Utf8(title).c_str());
    std::exit(1);
}

BOOL CALLBACK PrintControl(HWND control, LPARAM) {
    const LRESULT check = SendMessageW(control, BM_GETCHECK, 0, 0);
    std::printf("%d %s %s %s %s %s\n", GetDlgCtrlID(control), Utf8(ClassOf(control)).c_str(),
                ClassOf(control) == L"Button" && check == BST_CHECKED ? "checked" : "-",
                IsWindowEnabled(control) ? "enabled" : "disabled", IsWindowVisible(control) ? "visible" : "hidden",
                Utf8(TextOf(control)).c_str());
    return TRUE;
}

// A message box's text: its static control with text.
BOOL CALLBACK BoxText(HWND control, LPARAM parameter) {
    if (ClassOf(control) == L"Static" && !TextOf(control).empty()) {
        *reinterpret_cast<std::wstring*>(parameter) = TextOf(control);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const std::string command = argv[1];
    const std::wstring title = Wide(argv[2]);
    const int id = argc > 3 ? std::atoi(argv[3]) : 0;
    if (command == "controls") {
        HWND dialog = WaitFor(title);
        const LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        std::printf("default %d\n", HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : 0);
        EnumChildWindows(dialog, PrintControl, 0);
    } else if (command == "rect" && argc == 4) {
        RECT rect;
        HWND dialog = WaitFor(title);
        GetWindowRect(id == 0 ? dialog : GetDlgItem(dialog, id), &rect);
        std::printf("%ld %ld %ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2,
                    rect.right - rect.left, rect.bottom - rect.top);
    } else if (command == "set" && argc == 5) {
        int count = 0;
        wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
        if (arguments == nullptr || count != 5) {
            return 2;
        }
        SendMessageW(GetDlgItem(WaitFor(title), id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arguments[4]));
        LocalFree(arguments);
    } else if (command == "click" && argc == 4) {
        SendMessageW(GetDlgItem(WaitFor(title), id), BM_CLICK, 0, 0);
    } else if (command == "click-busy" && argc == 5) {
        HWND dialog = WaitFor(title);
        HWND start = GetDlgItem(dialog, id);
        PostMessageW(start, BM_CLICK, 0, 0);
        for (int tries = 0; IsWindowEnabled(start); ++tries) {
            if (tries == 20000) {
                return 1;
            }
            Sleep(1);
        }
        SendMessageW(GetDlgItem(dialog, std::atoi(argv[4])), BM_CLICK, 0, 0);
    } else if (command == "box") {
        std::wstring text;
        EnumChildWindows(WaitFor(title), BoxText, reinterpret_cast<LPARAM>(&text));
        std::printf("%s\n", Utf8(text).c_str());
    } else if (command == "answer" && argc == 4) {
        PostMessageW(WaitFor(title), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    } else if (command == "gone") {
        for (int tries = 0; Find(title) != nullptr; ++tries) {
            if (tries == 200) {
                return 1;
            }
            Sleep(100);
        }
    } else {
        return 2;
    }
    return 0;
}
