#include "standard_error.h"

#include <unistd.h>

namespace tovik {

void write_standard_error(std::string_view bytes) noexcept {
    // Nothing can be done about a failed or short write to standard error.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

}  // namespace tovik
