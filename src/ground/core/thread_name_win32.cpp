/*
 * Sets and reads the calling thread's description, converting between the UTF-8 used by callers
 * and the UTF-16 used by Windows. Both public functions first fetch their system entry point
 * through a cached lookup. When it is absent, setting does nothing and reading gives an empty
 * name.
 */
#include "thread_name.h"

#include <windows.h>

namespace tovik {

namespace {

// SetThreadDescription and GetThreadDescription exist from Windows 10 1607
// on; they are looked up at run time so the program still starts on systems
// (and Wine versions) without them.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

FARPROC kernel32_entry(const char* symbol) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 != nullptr ? GetProcAddress(kernel32, symbol) : nullptr;
}

SetThreadDescriptionFn set_thread_description() {
    // Looked up once; a null result is cached too.
    static const auto fn =
        reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(kernel32_entry("SetThreadDescription")));
    return fn;
}

GetThreadDescriptionFn get_thread_description() {
    static const auto fn =
        reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(kernel32_entry("GetThreadDescription")));
    return fn;
}

std::wstring to_wide(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is handled first.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures; the second fills a buffer of that size.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length of -1 makes the count include the terminator: "render" gives 7, and 1 means an
    // empty string.
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();  // the terminator
    return utf8;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    if (auto fn = set_thread_description()) {
        const std::wstring wide = to_wide(name);
        fn(GetCurrentThread(), wide.c_str());
    }
}

std::string current_thread_name() {
    auto fn = get_thread_description();
    if (fn == nullptr) {
        return {};
    }
    PWSTR description = nullptr;
    if (FAILED(fn(GetCurrentThread(), &description)) || description == nullptr) {
        return {};
    }
    std::string name = to_utf8(description);
    // The system allocated the description, so it is freed here, after the conversion has copied
    // it.
    LocalFree(description);
    return name;
}

}  // namespace tovik
