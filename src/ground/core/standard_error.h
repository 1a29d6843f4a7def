#pragma once
// Raw writes to the process's standard error handle, past the C++ streams
// and the stdio layer, for the moment those can no longer be trusted.

#include <string_view>

namespace tovik {

// Writes the bytes with a single system write call; does nothing when the
// process has no usable standard error handle.
void write_standard_error(std::string_view bytes) noexcept;

}  // namespace tovik
