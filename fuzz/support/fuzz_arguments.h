#pragma once
// A command line from a fuzz input: the program's name, then the pieces
// between NUL bytes as its arguments, each byte one character (0x01 and the
// two bytes after it one character past 0xFF, as Windows hands over), at
// most 65 arguments.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::fuzz {

inline std::vector<std::wstring> fuzz_arguments(std::wstring_view program, const std::uint8_t* data,
                                                std::size_t size) {
    std::vector<std::wstring> arguments(1, std::wstring(program));
    arguments.emplace_back();
    for (std::size_t i = 0; i < size && arguments.size() < 66; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else if (data[i] == 1 && i + 2 < size) {
            arguments.back() += static_cast<wchar_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            arguments.back() += static_cast<wchar_t>(data[i]);
        }
    }
    return arguments;
}

}  // namespace tovik::fuzz
