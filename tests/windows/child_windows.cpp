// Lists every visible top-level window of a window class with the tree of
// its child windows, as the system's window manager sees them: one line a
// window, its position relative to its parent's client area.
//   child-windows <class>
// prints, for each top-level window of that class:
//   window <width> <height>
//   <depth> <x> <y> <width> <height> <visible 0|1> <class>
// with depth 1 for the window's own children. Exit code 1: no such window.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Prints the direct children of `parent`, each followed by its own.
void PrintChildren(HWND parent, int depth) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        wchar_t cls[256] = L"";
        GetClassNameW(child, cls, 256);
        std::printf("%d %ld %ld %ld %ld %d %s\n", depth, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    IsWindowVisible(child) ? 1 : 0, Utf8(cls).c_str());
        PrintChildren(child, depth + 1);
    }
}

struct Search {
    std::wstring cls;
    int found = 0;
};

BOOL CALLBACK VisitTopLevel(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t cls[256] = L"";
    GetClassNameW(hwnd, cls, 256);
    if (search->cls != cls || !IsWindowVisible(hwnd)) return TRUE;
    RECT r;
    GetWindowRect(hwnd, &r);
    std::printf("window %ld %ld\n", r.right - r.left, r.bottom - r.top);
    PrintChildren(hwnd, 1);
    ++search->found;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: child-windows <class>\n");
        return 2;
    }
    Search search;
    const int n = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    search.cls.assign(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, search.cls.data(), n);
    EnumWindows(&VisitTopLevel, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
