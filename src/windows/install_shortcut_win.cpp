// SPDX-License-Identifier: MIT
// install-shortcut.exe: puts Orlune in the user's Start menu, for the portable
// download that needs no installer. It makes "Orlune" in the user's own
// Programs folder (no administrator rights), pointing at the Orlune.exe
// beside it; started again while that shortcut exists, it offers to remove
// it. The folder can still be moved or deleted: the shortcut is the only
// thing written outside it, and running this again points it at the new place.
//   install-shortcut.exe [--remove] [--quiet]
// --quiet shows no message (exit status 0 when done); --remove removes the
// shortcut.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <string>

namespace {

constexpr const wchar_t* TITLE = L"Orlune";

struct Options {
    bool remove = false;
    bool quiet = false;
};

Options read_options() {
    Options options;
    int count = 0;
    if (wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            const std::wstring arg = args[i];
            options.remove = options.remove || arg == L"--remove" || arg == L"/remove";
            options.quiet = options.quiet || arg == L"--quiet" || arg == L"/quiet";
        }
        LocalFree(args);
    }
    return options;
}

std::wstring program_beside_me() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"Orlune.exe";
}

std::wstring shortcut_path() {
    PWSTR programs = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_CREATE, nullptr, &programs))) {
        path = std::wstring(programs) + L"\\Orlune.lnk";
    }
    CoTaskMemFree(programs);
    return path;
}

// The program an existing shortcut starts, or nothing.
std::wstring shortcut_target(const std::wstring& shortcut) {
    IShellLinkW* link = nullptr;
    std::wstring target;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&link)))) {
        return target;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)))) {
        wchar_t path[MAX_PATH] = L"";
        if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
            target = path;
        }
        file->Release();
    }
    link->Release();
    return target;
}

bool save_shortcut(const std::wstring& shortcut, const std::wstring& program) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&link)))) {
        return false;
    }
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    bool saved = SUCCEEDED(link->SetPath(program.c_str())) &&
                 SUCCEEDED(link->SetWorkingDirectory(folder.c_str())) &&
                 SUCCEEDED(link->SetDescription(L"Read the live chat of a YouTube stream aloud")) &&
                 SUCCEEDED(link->SetIconLocation(program.c_str(), 0));
    IPersistFile* file = nullptr;
    saved = saved && SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)));
    if (file != nullptr) {
        saved = saved && SUCCEEDED(file->Save(shortcut.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

int tell(const Options& options, const wchar_t* text, UINT icon, int status) {
    if (!options.quiet) {
        MessageBoxW(nullptr, text, TITLE, MB_OK | icon);
    }
    return status;
}

int remove_shortcut(const Options& options, const std::wstring& shortcut) {
    if (!DeleteFileW(shortcut.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return tell(options, L"The Start menu shortcut could not be removed.", MB_ICONERROR, 1);
    }
    return tell(options, L"Orlune is no longer in the Start menu.", MB_ICONINFORMATION, 0);
}

int run(const Options& options) {
    const std::wstring program = program_beside_me();
    if (program.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return tell(options,
                    L"Orlune.exe is not in this folder. Start this program from the Orlune "
                    L"folder, beside Orlune.exe.",
                    MB_ICONERROR, 1);
    }
    const std::wstring shortcut = shortcut_path();
    if (shortcut.empty()) {
        return tell(options, L"The Start menu folder could not be found.", MB_ICONERROR, 1);
    }
    if (options.remove) {
        return remove_shortcut(options, shortcut);
    }
    const bool here = CompareStringOrdinal(shortcut_target(shortcut).c_str(), -1, program.c_str(),
                                           -1, TRUE) == CSTR_EQUAL;
    if (here && !options.quiet) {
        if (MessageBoxW(nullptr,
                        L"Orlune is in the Start menu already. Remove it from the Start menu?",
                        TITLE, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            return remove_shortcut(options, shortcut);
        }
        return 0;
    }
    if (!save_shortcut(shortcut, program)) {
        return tell(options, L"The Start menu shortcut could not be made.", MB_ICONERROR, 1);
    }
    return tell(options,
                L"Orlune is now in the Start menu: press the Windows key and type Orlune. If "
                L"you move the Orlune folder, start this program again from its new place.",
                MB_ICONINFORMATION, 0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    const int status = run(read_options());
    CoUninitialize();
    return status;
}
