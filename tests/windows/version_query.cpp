// Looks up a file's version information through the system's version
// services, as a file's properties page does, and prints what it finds as
// UTF-8, one line a lookup.
//   version-query <file>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads a file's version resource and prints the fixed version numbers, the language and code page
// pairs, and the named strings from a list of string tables. The whole resource is loaded once
// into a buffer, and each later query returns a pointer into it. A part that isn't found is
// reported in a line of its own and the program carries on. Exit code 2 means wrong usage, 1 that
// the resource could not be read, and 0 that the lookups were made, whatever they found.
std::wstring Widen(const char* text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    // The count includes the terminator because the length was given as -1: "a.exe" yields 6 and a
    // string of 5. The second call writes its terminator over the string's own. A failed
    // conversion gives 0 and so an empty path.
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    return out;
}

// Takes a length that may include terminators, as the lengths of version strings do, and drops
// them so that no null bytes are printed.
std::string Utf8(const wchar_t* text, UINT length) {
    while (length > 0 && text[length - 1] == L'\0') --length;
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (length == 0) return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Text mode would turn each line feed into a carriage return and line feed; binary mode writes
    // the UTF-8 bytes as they are.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 2) {
        std::fprintf(stderr, "usage: version-query <file>\n");
        return 2;
    }
    const std::wstring path = Widen(argv[1]);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        std::printf("no version information (error %lu)\n", GetLastError());
        return 1;
    }
    // Must outlive the uses of value below, which points into this buffer and owns nothing.
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        std::printf("version information unreadable (error %lu)\n", GetLastError());
        return 1;
    }

    void* value = nullptr;
    UINT length = 0;
    // A lone backslash asks for the root block, the fixed part. The length check keeps the cast
    // from reading past a shorter block.
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        const auto print = [](const char* what, DWORD ms, DWORD ls) {
            // Each DWORD packs two numbers, the high word first: 0x00010002 and 0x00030004 print
            // as 1.2.3.4.
            std::printf("%s %u.%u.%u.%u\n", what, HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
        };
        print("file version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        print("product version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    } else {
        std::printf("no fixed part\n");
    }

    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
        const auto* pairs = static_cast<const WORD*>(value);
        // The length is in bytes and a pair takes two words. With 8 bytes there are 4 words, so i
        // takes 0 and 2; a single word left over is skipped.
        for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
            std::printf("translation %04x %u\n", pairs[i], pairs[i + 1]);
        }
    } else {
        std::printf("no translation\n");
    }

    // The table of the file's own language and code page, then tables that
    // differ from it in the language, the code page or both.
    const wchar_t* const tables[] = {L"080404B0", L"040904B0", L"080404E4", L"000004B0",
                                     L"08040000", L"040904E4", L"080403A8"};
    const wchar_t* const keys[] = {L"Comments",    L"CompanyName", L"FileDescription", L"FileVersion",
                                   L"LegalCopyright", L"ProductName", L"ProductVersion"};
    for (const wchar_t* table : tables) {
        const std::string tableName = Utf8(table, lstrlenW(table));
        bool any = false;
        for (const wchar_t* key : keys) {
            // Gives, for example, \StringFileInfo\080404B0\Comments. The table name is the
            // language and then the code page, each as four hex digits.
            const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key;
            if (VerQueryValueW(data.data(), query.c_str(), &value, &length)) {
                // Set for a key that exists even if its text is empty, so "none" below means that
                // not one of the listed keys was found in this table.
                any = true;
                std::printf("%s %s=%s\n", tableName.c_str(), Utf8(key, lstrlenW(key)).c_str(),
                            Utf8(static_cast<const wchar_t*>(value), length).c_str());
            }
        }
        if (!any) std::printf("%s none\n", tableName.c_str());
    }
    return 0;
}
