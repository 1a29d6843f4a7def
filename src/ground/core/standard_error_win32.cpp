/*
 * Sends bytes straight to the standard error handle with one WriteFile call, whose result is
 * ignored.
 */
#include "standard_error.h"

#include <windows.h>

namespace tovik {

void write_standard_error(std::string_view bytes) noexcept {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace tovik
