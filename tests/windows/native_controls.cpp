// SPDX-License-Identifier: MIT
// A bare Win32 window with the native controls the main window is made of, in
// the same order (each label just before its control), without any toolkit.
// What a screen reader hears from it is what the system alone answers for
// those controls; msaa_probe reads it beside the program to tell the system's
// answers from the program's.
#include <richedit.h>
#include <windows.h>

namespace {

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

HWND child(HWND parent, const wchar_t* window_class, const wchar_t* text, DWORD style, int y,
           int height) {
    return CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, 10, y, 400, height,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    LoadLibraryW(L"msftedit.dll");
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"NativeControlsWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    HWND top =
        CreateWindowExW(0, wc.lpszClassName, L"Native controls", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 460, 420, nullptr, nullptr, instance, nullptr);
    child(top, L"Static", L"YouTube livestream link", 0, 10, 20);
    HWND link = child(top, L"Edit", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 30, 24);
    child(top, L"Button", L"Start", WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 26);
    child(top, L"Static", L"ZAVRO voice", 0, 95, 20);
    child(top, L"ComboBox", L"", WS_TABSTOP | CBS_DROPDOWNLIST, 115, 200);
    child(top, L"Static", L"Activity Log", 0, 150, 20);
    child(top, MSFTEDIT_CLASS, L"",
          WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 170, 150);
    ShowWindow(top, show);
    SetFocus(link);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
