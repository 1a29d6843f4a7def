/*
 * Carries the launcher's boxes, folder lookups, key test and output handling to the Win32 API.
 * Texts arrive as UTF-8 and pass through wide_from_utf8 before the wide calls see them. The
 * functions share no state of their own, but redirect_output_to changes the standard streams and
 * handles of the whole process.
 */
#include "launcher_platform.h"

#include "launcher_report.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commdlg.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <iostream>

namespace tovik::launcher::platform {

// Any answer but IDOK gives false, so Cancel and a box that could not be shown look the same to
// the caller.
bool message_box(BoxKind kind, const std::string& title, const std::string& text) {
    UINT style = MB_SETFOREGROUND;
    switch (kind) {
        case BoxKind::Error:
            style |= MB_ICONERROR | MB_OK;
            break;
        case BoxKind::Information:
            style |= MB_ICONINFORMATION | MB_OK;
            break;
        case BoxKind::OkCancel:
            style |= MB_ICONINFORMATION | MB_OKCANCEL;
            break;
    }
    const std::wstring wide_title = wide_from_utf8(title);
    const std::wstring wide_text = wide_from_utf8(text);
    return MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), style) == IDOK;
}

std::optional<std::filesystem::path> open_disc_image_dialog(const std::string& title) {
    // The zeroed buffer also means an empty initial file name, since the dialog reads this field
    // before it writes to it.
    std::wstring file(32768, L'\0');
    // Pairs of label and pattern, each ended by a NUL; the literal's own terminator adds the
    // second NUL that closes the list.
    static const wchar_t filter[] = L"Disc images (*.iso)\0*.iso\0All files (*.*)\0*.*\0";
    const std::wstring wide_title = wide_from_utf8(title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = wide_title.c_str();
    // Relative paths such as local/port_settings.txt depend on the current directory, so the
    // dialog is asked to leave it alone.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    // Cuts the string at its first NUL; otherwise the path would carry all 32768 characters.
    file.resize(wcsnlen(file.c_str(), file.size()));
    return std::filesystem::path(file);
}

std::vector<std::filesystem::path> known_user_folders() {
    std::vector<std::filesystem::path> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_Downloads, &FOLDERID_Documents, &FOLDERID_Desktop}) {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(*id, 0, nullptr, &path)) && path != nullptr) {
            folders.emplace_back(path);
        }
        // The system's string must be released on failure too; a null pointer is accepted here.
        CoTaskMemFree(path);
    }
    return folders;
}

bool shift_key_down() {
    // The high bit means the key is down now; the other bits are masked away.
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool standard_output_missing() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output == nullptr || output == INVALID_HANDLE_VALUE ||
           GetFileType(output) == FILE_TYPE_UNKNOWN;
}

bool redirect_output_to(const std::filesystem::path& log_file) {
    if (_wfreopen(log_file.c_str(), L"w", stdout) == nullptr) {
        return false;
    }
    // A process without a console may have no descriptor behind stderr. Opening NUL first gives it
    // one, which _dup2 can then point at the log.
    if (std::freopen("NUL", "w", stderr) != nullptr &&
        _dup2(_fileno(stdout), _fileno(stderr)) == 0) {
        // Unbuffered, so error lines reach the log without waiting for a flush.
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    // Code that asks Windows for the standard handles, rather than using the C streams, must find
    // the log as well.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    if (handle != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
        SetStdHandle(STD_ERROR_HANDLE, handle);
    }
    std::ios::sync_with_stdio(true);
    // Writes that failed before the redirection leave error bits set, and the streams would drop
    // later output until these are cleared.
    std::cout.clear();
    std::cerr.clear();
    return true;
}

}  // namespace tovik::launcher::platform
