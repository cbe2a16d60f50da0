// Our own declarations of the 16-bit Windows services that the core calls.
//
// Written here from what the core needs: the values are those of the
// Windows API, the signatures keep the 16-bit widths where wrap-around or
// sign is part of the behaviour. The platform implements them: the window
// system in its portable part, which a backend (headless, terminal) shows
// and feeds with input (backend.h); the kernel calls through the host
// (host_services.h); the file services through the DOS services
// (dos_services.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/oem_conversions.h"

// ---------------------------------------------------------------- basic types

using BOOL = int16_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using LONG = int32_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;

using HINSTANCE = uint16_t;  // module instance; 0 is "none"
using HMODULE = uint16_t;    // a loaded module; 0 is "none"
using HCURSOR = uint16_t;    // a stock cursor; 0 is "none"

struct Window;               // one window object of the dialog manager
using HWND = Window*;        // nullptr is "no window"

struct GlobalBlock;          // a movable global memory block
using HGLOBAL = GlobalBlock*;

struct POINT {
    int16_t x;
    int16_t y;
};

struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

struct MSG {
    HWND hwnd;       // the window the message is aimed at
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;        // cursor position, screen coordinates
};

using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// ------------------------------------------------------------------- messages

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_USER = 0x0400;

// Dialog-item messages (16-bit numbering: WM_USER based).
constexpr UINT BM_GETCHECK = 0x0400;
constexpr UINT BM_SETCHECK = 0x0401;
constexpr UINT BM_SETSTYLE = 0x0404;
constexpr UINT DM_GETDEFID = 0x0400;
constexpr UINT DM_SETDEFID = 0x0401;
constexpr UINT EM_LIMITTEXT = 0x0415;

constexpr UINT SC_CLOSE = 0xF060;

// --------------------------------------------------------------------- styles

constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_TABSTOP = 0x00010000;

constexpr DWORD DS_SETFONT = 0x0040;

constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_TYPEMASK = 0x000F;

constexpr DWORD SS_CENTER = 0x0001;

// Control classes as the 16-bit dialog template encodes them.
constexpr BYTE ClassButton = 0x80;
constexpr BYTE ClassEdit = 0x81;
constexpr BYTE ClassStatic = 0x82;

// ---------------------------------------------------------------- message box

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ------------------------------------------------------------ windows, cursor

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOACTIVATE = 0x0010;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

constexpr UINT IDC_ARROW = 32512;  // 0x7F00
constexpr UINT IDC_WAIT = 32514;   // 0x7F02

constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ------------------------------------------------------------------- kernel

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

DWORD GetVersion();
UINT SetErrorMode(UINT mode);
int GetModuleFileName(HMODULE module, char* fileName, int size);
HMODULE GetModuleHandle(const char* moduleName);
const char* GetDOSEnvironment();
UINT GetWindowsDirectory(char* buffer, UINT size);
int GetProfileString(const char* section, const char* key, const char* defaultValue,
                     char* returned, int size);
UINT WinExec(const char* commandLine, UINT showCommand);

// Local memory: with LPTR the block is fixed and the handle is its address.
void* LocalAlloc(UINT flags, UINT bytes);
void* LocalFree(void* block);  // returns nullptr on success

// Global memory: movable blocks, addressed only while locked. The size is
// 32 bits wide: a header above 64 KiB is read into one block.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // returns nullptr on success

// Strings. lstrcpyn copies at most size - 1 characters and always ends the
// copy with a NUL (size 0 copies nothing).
char* lstrcpy(char* destination, const char* source);
char* lstrcpyn(char* destination, const char* source, int size);
char* lstrcat(char* destination, const char* source);
int lstrlen(const char* text);
int lstrcmpi(const char* first, const char* second);

// Bounded formatter: %s, %d, %u, %ld, %lu, %x, %lx, %08lx, %c and %%, with
// widths, '0' and '-' flags. Writes at most size bytes, the NUL included,
// and returns the number of characters stored (without the NUL).
int wsprintf(char* buffer, size_t size, const char* format, ...);

// ----------------------------------------------------------------- keyboard

// AnsiToOem, OemToAnsi, OemToAnsiBuff and AnsiToOemBuff: oem_conversions.h.

// --------------------------------------------------------------------- user

int DialogBoxIndirect(HINSTANCE instance, HGLOBAL templateBlock, HWND owner,
                      DLGPROC dialogProc);
BOOL EndDialog(HWND dialog, int result);
HWND GetDlgItem(HWND dialog, int id);
void SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetWindowText(HWND window, const char* text);
BOOL ShowWindow(HWND window, int showCommand);
BOOL EnableWindow(HWND window, BOOL enable);
void GetWindowRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HWND GetParent(HWND window);
int GetSystemMetrics(int index);
int16_t GetKeyState(int virtualKey);

int MessageBox(HWND owner, const char* text, const char* title, UINT type);

HCURSOR LoadCursor(HINSTANCE instance, UINT cursorId);
HCURSOR SetCursor(HCURSOR cursor);

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LONG DispatchMessage(const MSG* message);
