// SPDX-License-Identifier: MIT
// Reads a Windows program's resources as Windows itself does (the version API
// and the resource loader) and checks what a user's system relies on: the
// version its properties give, an icon for Explorer and the Start menu, and
// a manifest asking for common controls 6 and per-monitor DPI awareness.
//   resource_probe.exe PROGRAM VERSION
// Prints what it read; exits 0 when all is there and VERSION matches.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Failed checks so far. expect adds to it without stopping, so one run reports on each check it
// reaches, and wmain turns the count into the exit status at its end.
int failures = 0;

void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

// Finds a string in two steps: the first entry of the translation table gives a language and a
// code page, and the two together name the string table to look in. When either step finds nothing
// the result is empty, which then fails the caller's comparison.
std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translation = nullptr;
    UINT size = 0;
    // The size must cover one whole entry, since a shorter value has no language and code page to
    // read.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof(Translation)) {
        return {};
    }
    wchar_t path[128];
    // Both numbers go in as four hexadecimal digits with leading zeros: language 0x0409 and code
    // page 0x04B0 give \StringFileInfo\040904b0\ProductName.
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->code_page, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &size) ||
        value == nullptr) {
        return {};
    }
    // The value points into the block; the returned string is a copy that no longer depends on it.
    return value;
}

// The last parameter carries the address of the caller's bool. One icon group is enough, so FALSE
// ends the enumeration at the first one.
BOOL CALLBACK note_icon(HMODULE, LPCWSTR, LPWSTR, LONG_PTR found) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resource_probe.exe PROGRAM VERSION\n");
        return 2;
    }
    const wchar_t* program = argv[1];
    const std::wstring expected = argv[2];

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    std::vector<char> block(size);
    // A size of 0 means there is no version information; the first condition then keeps the empty
    // block from being read into.
    const bool has_version = size > 0 && GetFileVersionInfoW(program, 0, size, block.data());
    expect(has_version, "version information");
    if (has_version) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixed_size = 0;
        if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) &&
            fixed_size >= sizeof(VS_FIXEDFILEINFO)) {
            wchar_t read[64];
            // Each half holds two 16-bit parts, the high word first: 0x00010002 and 0x00030000
            // read as 1.2.3.0.
            swprintf(read, 64, L"%u.%u.%u.%u", unsigned{HIWORD(fixed->dwFileVersionMS)},
                     unsigned{LOWORD(fixed->dwFileVersionMS)},
                     unsigned{HIWORD(fixed->dwFileVersionLS)},
                     unsigned{LOWORD(fixed->dwFileVersionLS)});
            std::printf("file version: %ls\n", read);
            // The fixed version has four parts and VERSION is given without the last: 1.2.3 is
            // compared as 1.2.3.0.
            const std::wstring quad = expected + L".0";
            expect(quad == read, "the file version is the project's");
        } else {
            expect(false, "the fixed file version");
        }
        const std::wstring product = version_string(block, L"ProductVersion");
        std::printf("product version: %ls\n", product.c_str());
        std::printf("product name: %ls\n", version_string(block, L"ProductName").c_str());
        expect(product == expected, "the product version is the project's");
    }

    // Loaded as data, the program's code does not run and the DLLs it imports are not loaded.
    HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    expect(module != nullptr, "the program's resources load");
    if (module == nullptr) {
        return 1;
    }
    bool has_icon = false;
    // The flag is the answer here, not the return value, because a callback that stops early makes
    // the call itself return FALSE.
    EnumResourceNamesW(module, RT_GROUP_ICON, note_icon, reinterpret_cast<LONG_PTR>(&has_icon));
    expect(has_icon, "an icon");

    std::string manifest;
    // Resource number 1 is where Windows looks for a program's own manifest. If a step fails the
    // string stays empty and the checks below fail.
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        if (HGLOBAL loaded = LoadResource(module, found)) {
            // The length comes from the resource because its bytes need not end in a zero. The
            // copy is made before FreeLibrary takes the mapping away.
            manifest.assign(static_cast<const char*>(LockResource(loaded)),
                            SizeofResource(module, found));
        }
    }
    expect(!manifest.empty(), "a manifest");
    // These are plain text searches, so the spelling, the case and the double quotes must match
    // exactly.
    expect(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
               manifest.find("version=\"6.0.0.0\"") != std::string::npos,
           "common controls 6 in the manifest");
    expect(manifest.find("PerMonitorV2") != std::string::npos,
           "per-monitor DPI awareness in the manifest");
    expect(manifest.find("supportedOS") != std::string::npos, "supported systems in the manifest");
    FreeLibrary(module);
    return failures == 0 ? 0 : 1;
}
