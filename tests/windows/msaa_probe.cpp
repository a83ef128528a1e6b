// SPDX-License-Identifier: MIT
// Reads a running program's main window over MSAA from another process, as a
// Windows screen reader does: every child control's name, role and state, and
// the control that has the keyboard focus. Then it can close the window with
// WM_CLOSE, as the system does when the user closes it.
//
//   msaa_probe.exe TITLE [--expect FILE] [--focus NAME] [--press NAME] [--close]
//                  [--wait-ms N]
//
// FILE holds one expected control a line, "role<TAB>name[<TAB>states]" (role as
// GetRoleText writes it in English, for example "push button"; states a comma
// list of the names printed, for example "focusable,focused"); every line must
// match one control. --focus names the control that must have the focus. --press
// clicks the button of that MSAA name once the tree is read (to open a dialog
// that a second run reads). Exit status 0
// when every expectation holds, 1 when one does not, 2 when the window never
// came.
#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Control {
    HWND window = nullptr;
    int depth = 0;
    std::wstring window_class;
    std::wstring name;
    long role = 0;
    std::wstring role_text;
    long state = 0;
    bool answered = false;  // the control gave an IAccessible at all
    HRESULT result = S_OK;
};

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring role_text(long role) {
    wchar_t buffer[128] = {};
    GetRoleTextW(static_cast<DWORD>(role), buffer, 128);
    return buffer;
}

// The control's answers through its own client object, as the screen reader
// asks them when the control gets the focus.
Control describe(HWND window, int depth) {
    Control control;
    control.window = window;
    control.depth = depth;
    wchar_t class_name[128] = {};
    GetClassNameW(window, class_name, 128);
    control.window_class = class_name;

    IAccessible* accessible = nullptr;
    control.result =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(control.result) || accessible == nullptr) {
        return control;
    }
    control.answered = true;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        control.name = name;
    }
    SysFreeString(name);
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(accessible->get_accRole(self, &value)) && value.vt == VT_I4) {
        control.role = value.lVal;
        control.role_text = role_text(value.lVal);
    }
    VariantClear(&value);
    if (SUCCEEDED(accessible->get_accState(self, &value)) && value.vt == VT_I4) {
        control.state = value.lVal;
    }
    VariantClear(&value);
    accessible->Release();
    return control;
}

// The simple elements of a tab control (its page tabs), which have no window
// of their own: each child id's name, role and state.
void add_elements(HWND window, int depth, std::vector<Control>& out) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr) {
        return;
    }
    long count = 0;
    if (FAILED(accessible->get_accChildCount(&count))) {
        count = 0;
    }
    for (long id = 1; id <= count; ++id) {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = id;
        Control element;
        element.window = window;
        element.depth = depth;
        element.window_class = L"(element)";
        element.answered = true;
        BSTR name = nullptr;
        if (accessible->get_accName(child, &name) == S_OK && name != nullptr) {
            element.name = name;
        }
        SysFreeString(name);
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(accessible->get_accRole(child, &value)) && value.vt == VT_I4) {
            element.role = value.lVal;
            element.role_text = role_text(value.lVal);
        }
        VariantClear(&value);
        if (SUCCEEDED(accessible->get_accState(child, &value)) && value.vt == VT_I4) {
            element.state = value.lVal;
        }
        VariantClear(&value);
        out.push_back(element);
    }
    accessible->Release();
}

struct Walk {
    HWND parent;
    int depth;
    std::vector<Control>* out;
};

void walk(HWND parent, int depth, std::vector<Control>& out);

BOOL CALLBACK visit(HWND child, LPARAM data) {
    auto* w = reinterpret_cast<Walk*>(data);
    // EnumChildWindows visits grandchildren too; only direct children here,
    // so the printout keeps the window's nesting.
    if (GetAncestor(child, GA_PARENT) != w->parent) {
        return TRUE;
    }
    w->out->push_back(describe(child, w->depth));
    // The system's tab control class, or the toolkit's own copy of it.
    const std::wstring& kind = w->out->back().window_class;
    if (kind == L"SysTabControl32" || kind.find(L"SysTabCtl32") != std::wstring::npos) {
        add_elements(child, w->depth + 1, *w->out);
    }
    walk(child, w->depth + 1, *w->out);
    return TRUE;
}

void walk(HWND parent, int depth, std::vector<Control>& out) {
    Walk w{parent, depth, &out};
    EnumChildWindows(parent, visit, reinterpret_cast<LPARAM>(&w));
}

std::string state_text(long state) {
    struct Bit {
        long bit;
        const char* text;
    };
    static constexpr Bit bits[] = {
        {STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_FOCUSED, "focused"},
        {STATE_SYSTEM_FOCUSABLE, "focusable"},     {STATE_SYSTEM_READONLY, "read-only"},
        {STATE_SYSTEM_INVISIBLE, "invisible"},     {STATE_SYSTEM_DEFAULT, "default"},
        {STATE_SYSTEM_COLLAPSED, "collapsed"},     {STATE_SYSTEM_EXPANDED, "expanded"},
        {STATE_SYSTEM_SELECTED, "selected"},
    };
    std::string out;
    for (const Bit& b : bits) {
        if ((state & b.bit) != 0) {
            out += out.empty() ? "" : ",";
            out += b.text;
        }
    }
    return out;
}

// Whether every comma-separated state of `wanted` is among `states`.
bool has_states(const std::string& states, const std::string& wanted) {
    const std::string have = "," + states + ",";
    for (std::size_t from = 0; from < wanted.size();) {
        std::size_t comma = wanted.find(',', from);
        if (comma == std::string::npos) {
            comma = wanted.size();
        }
        if (have.find("," + wanted.substr(from, comma - from) + ",") == std::string::npos) {
            return false;
        }
        from = comma + 1;
    }
    return true;
}

std::string no_object(HRESULT result) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(no IAccessible: 0x%08lx)",
                  static_cast<unsigned long>(result));
    return buffer;
}

HWND wait_for_window(const std::wstring& title, DWORD wait_ms) {
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
        HWND window = FindWindowW(nullptr, title.c_str());
        if (window != nullptr && IsWindowVisible(window)) {
            return window;
        }
        if (GetTickCount64() > deadline) {
            return nullptr;
        }
        Sleep(200);
    }
}

// The window that has the keyboard focus in the program's UI thread.
HWND focused_window(HWND top) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(top, nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: msaa_probe TITLE [--expect FILE] [--focus NAME] [--close]\n");
        return 2;
    }
    const std::wstring title = argv[1];
    std::wstring expect_file;
    std::wstring expect_focus;
    std::wstring press;
    bool close = false;
    DWORD wait_ms = 60000;
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--expect" && i + 1 < argc) {
            expect_file = argv[++i];
        } else if (arg == L"--focus" && i + 1 < argc) {
            expect_focus = argv[++i];
        } else if (arg == L"--press" && i + 1 < argc) {
            press = argv[++i];
        } else if (arg == L"--close") {
            close = true;
        } else if (arg == L"--wait-ms" && i + 1 < argc) {
            wait_ms = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10));
        }
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND top = wait_for_window(title, wait_ms);
    if (top == nullptr) {
        std::printf("FAIL: no visible window titled \"%s\"\n", utf8(title).c_str());
        return 2;
    }

    // The first focus move is posted by the program after its window is shown;
    // give it a moment to land before reading the focus.
    HWND focus = nullptr;
    const ULONGLONG focus_deadline = GetTickCount64() + 10000;
    do {
        Sleep(300);
        focus = focused_window(top);
    } while ((focus == nullptr || focus == top) && GetTickCount64() < focus_deadline);

    std::vector<Control> controls;
    controls.push_back(describe(top, 0));
    walk(top, 1, controls);

    int failures = 0;
    std::printf("MSAA tree of \"%s\" (window class | role | name | state):\n", utf8(title).c_str());
    const Control* focused = nullptr;
    for (const Control& c : controls) {
        if (c.window == focus) {
            focused = &c;
        }
        std::printf("%*s%s | %s | \"%s\" | %s%s\n", c.depth * 2, "", utf8(c.window_class).c_str(),
                    c.answered ? utf8(c.role_text).c_str() : no_object(c.result).c_str(),
                    utf8(c.name).c_str(), state_text(c.state).c_str(),
                    IsWindowVisible(c.window) ? "" : " (hidden window)");
    }
    if (focused == nullptr) {
        std::printf("focus: outside the window\n");
    } else {
        std::printf("focus: %s \"%s\"\n", utf8(focused->role_text).c_str(),
                    utf8(focused->name).c_str());
    }

    if (!expect_focus.empty() && (focused == nullptr || focused->name != expect_focus)) {
        std::printf("FAIL: the focus is not in \"%s\"\n", utf8(expect_focus).c_str());
        ++failures;
    }
    if (!expect_file.empty()) {
        std::ifstream in(expect_file.c_str());
        if (!in) {
            std::printf("FAIL: cannot read %s\n", utf8(expect_file).c_str());
            ++failures;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::vector<std::string> fields;
            for (std::size_t from = 0;;) {
                const std::size_t tab = line.find('\t', from);
                fields.push_back(line.substr(from, tab - from));
                if (tab == std::string::npos) {
                    break;
                }
                from = tab + 1;
            }
            fields.resize(3);
            const std::wstring role = wide(fields[0]);
            const std::wstring name = wide(fields[1]);
            bool found = false;
            for (const Control& c : controls) {
                found = found || (c.answered && c.role_text == role && c.name == name &&
                                  has_states(state_text(c.state), fields[2]));
            }
            if (!found) {
                std::printf("FAIL: no %s named \"%s\" with the states \"%s\"\n", utf8(role).c_str(),
                            utf8(name).c_str(), fields[2].c_str());
                ++failures;
            }
        }
    }

    if (!press.empty()) {
        bool pressed = false;
        for (const Control& c : controls) {
            if (!pressed && c.window_class == L"Button" && c.name == press) {
                PostMessageW(c.window, BM_CLICK, 0, 0);
                pressed = true;
            }
        }
        if (!pressed) {
            std::printf("FAIL: no button named \"%s\" to press\n", utf8(press).c_str());
            ++failures;
        }
    }
    if (close) {
        PostMessageW(top, WM_CLOSE, 0, 0);
    }
    CoUninitialize();
    std::printf("%s\n",
                failures == 0 ? "MSAA: every expectation holds" : "MSAA: expectations failed");
    return failures == 0 ? 0 : 1;
}
