/*
 * Narrows and checks the text of arguments, names and paths, and compares or converts plain ASCII
 * and floats. The functions share no state and can be called in any order. Bad text raises a plain
 * runtime_error, which the command line parser passes on as an OptionRefusal, while the path rule
 * raises OptionRefusal itself.
 */
#include "play_argument_rules.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>


namespace tovik::play {

std::string narrow_argument(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // The unsigned cast turns a negative wchar_t, on platforms where the type is signed, into
        // a large number, so this one test refuses it too.
        if (static_cast<std::uint32_t>(c) >= 128) {
            throw std::runtime_error("Non-ASCII argument");
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string asset_name(std::wstring_view text) {
    if (text.empty() || text.size() > 255 || text == L"." || text == L"..") {
        throw std::runtime_error("Invalid asset name");
    }
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        const bool printable = code >= 32 && code <= 126;
        // "/" (47), ":" (58) and "\" (92) lie inside the printable range 32 to 126, so they need
        // their own tests.
        if (!printable || c == L'/' || c == L':' || c == L'\\') {
            throw std::runtime_error("Asset names must be printable ASCII basenames");
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string to_upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

void require_under_local(const std::filesystem::path& path) {
    // Normalised before the comparison: taken as typed, "local/x/../../out"
    // would pass the test and name a file outside the sandbox.
    const std::filesystem::path local = std::filesystem::absolute("local").lexically_normal();
    const std::filesystem::path target = std::filesystem::absolute(path).lexically_normal();
    // Gives "a/b" for local/a/b, "../out" for a sibling of local, and an empty path when the roots
    // differ, as on another drive.
    const std::filesystem::path relative = target.lexically_relative(local);
    const bool inside = !relative.empty() && !relative.has_root_name() &&
                        !relative.has_root_directory() && *relative.begin() != "..";
    // "local/" normalises to "local/" with an empty last element; it names the
    // folder itself, which is no file inside it.
    if (!inside || relative == ".") {
        throw OptionRefusal("Sandbox data and output must stay under local");
    }
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The text does the rounding: 0.126 prints as "0.13", and reading that back gives the float
// nearest to 0.13.
float round_to_hundredths(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return std::strtof(text, nullptr);
}

}  // namespace tovik::play
