// Small text helpers of the sound log lines and disc paths.

#include "sound_text.h"

namespace tovik {

// Builds hexadecimal text one digit at a time from the low end, and cuts a path into components in
// a single pass over its characters.
std::string hex_text(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // The test comes after the body so that zero still yields one digit; 0x1f gives "f", then
    // "1f".
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::vector<std::string> split_disc_path(std::string_view path) {
    std::vector<std::string> components;
    std::string current;
    for (const char c : path) {
        if (c != '\\' && c != '/') {
            current += c;
        } else if (!current.empty()) {
            components.push_back(std::move(current));
            current.clear();
        }
    }
    // A path that ends without a separator leaves its last component here.
    if (!current.empty()) components.push_back(std::move(current));
    return components;
}

}  // namespace tovik
