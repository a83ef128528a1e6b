// SPDX-License-Identifier: MIT
// install-shortcut.exe as a user runs it from the unpacked download: the
// shortcut it makes in the user's Programs folder starts the Orlune.exe beside
// it, a second run keeps it, a copy without Orlune.exe beside it refuses and
// leaves the shortcut alone, and --remove takes it away.
//   start_menu_shortcut_test.exe INSTALL_SHORTCUT_EXE
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Failed checks so far. The steps in wmain build on each other: the shortcut made by the first run
// is what the second run, the refused run and the removal are judged by. A failed check is counted
// and the rest still run.
int failures = 0;

void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    failures += ok ? 0 : 1;
}

// Gives an empty path when the Programs folder can't be found.
std::wstring shortcut_path() {
    PWSTR programs = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs))) {
        path = std::wstring(programs) + L"\\Orlune.lnk";
    }
    // The buffer has to be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(programs);
    return path;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the link file through the shell's own link object, so COM must already be initialized on
// this thread. A failure at any step gives an empty string, which matches no program path.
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
        // SLGP_RAWPATH asks for the path as the link stores it, without expanding environment
        // variables.
        if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
            target = path;
        }
        // QueryInterface added a reference of its own, so file and link are released separately.
        file->Release();
    }
    link->Release();
    return target;
}

// Runs PROGRAM with ARGS and returns its exit status, or -1.
long run(const std::wstring& program, const std::wstring& args) {
    // The quotes keep a path with spaces together as one argument. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + program + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return -1;
    }
    // Waits a minute at most. A program still running after that has the status STILL_ACTIVE,
    // which is returned as -1 like a failed start.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0;
    const bool got = GetExitCodeProcess(process.hProcess, &status) && status != STILL_ACTIVE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return got ? static_cast<long>(status) : -1;
}

std::wstring make_folder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The temp path already ends in a backslash. The process id keeps runs apart: in process 1234,
    // "stray-" becomes stray-1234.
    std::wstring folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: start_menu_shortcut_test.exe INSTALL_SHORTCUT_EXE\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    // The unpacked download, and a stray copy of the tool on its own.
    const std::wstring folder = make_folder(L"Orlune-");
    const std::wstring tool = folder + L"\\install-shortcut.exe";
    const std::wstring program = folder + L"\\Orlune.exe";
    const std::wstring stray = make_folder(L"stray-") + L"\\install-shortcut.exe";
    // The tool's own file also serves as Orlune.exe, since only its place and name matter here and
    // this test does not start it. The stray copy gets a folder without an Orlune.exe.
    expect(CopyFileW(argv[1], tool.c_str(), FALSE) && CopyFileW(argv[1], program.c_str(), FALSE) &&
               CopyFileW(argv[1], stray.c_str(), FALSE),
           "the download's folder is laid out");
    const std::wstring shortcut = shortcut_path();
    // A shortcut left from before would let the existence check below pass even if the tool had
    // made nothing.
    DeleteFileW(shortcut.c_str());

    expect(run(tool, L"--quiet") == 0, "install-shortcut exits 0");
    expect(exists(shortcut), "the Programs folder holds Orlune.lnk");
    const std::wstring target = shortcut_target(shortcut);
    std::printf("shortcut starts: %ls\n", target.c_str());
    // The comparison ignores case, as Windows paths do; -1 says that the strings end in a zero.
    expect(CompareStringOrdinal(target.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL,
           "the shortcut starts the Orlune.exe beside the tool");
    expect(run(tool, L"--quiet") == 0 && exists(shortcut), "a second run keeps the shortcut");

    expect(run(stray, L"--quiet") == 1, "a copy without Orlune.exe beside it refuses");
    // The target is read from the file again, so a shortcut that the refused run had rewritten or
    // deleted would fail here.
    expect(CompareStringOrdinal(shortcut_target(shortcut).c_str(), -1, program.c_str(), -1, TRUE) ==
               CSTR_EQUAL,
           "the refused run leaves the shortcut as it was");

    expect(run(tool, L"--remove --quiet") == 0, "install-shortcut --remove exits 0");
    expect(!exists(shortcut), "the shortcut is gone");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
