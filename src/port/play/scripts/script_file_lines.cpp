/*
 * Reads line-based text files and converts their numbers with uniform errors. The three
 * conversions run through one wrapper that turns the library's exceptions into runtime errors with
 * fixed wording.
 */
#include "script_file_lines.h"

#include <fstream>
#include <limits>
#include <stdexcept>

namespace tovik::play {
namespace {

// Runs a standard conversion, rewording its two failures.
template <typename Convert>
auto converted(const char* name, Convert convert) {
    try {
        return convert();
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(std::string("invalid ") + name + " argument");
    } catch (const std::out_of_range&) {
        throw std::runtime_error(std::string(name) + " argument out of range");
    }
}

}  // namespace

std::vector<std::string> read_script_file_lines(const std::filesystem::path& path,
                                                const std::string& cannot_read) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(cannot_read);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Cut before the empty test, so a line holding only a carriage return is dropped as well.
        // Nothing else is trimmed: a "#" after a leading space does not make a comment.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

unsigned long long script_stoul(const std::string& text, std::size_t& used, int base) {
    return converted("stoul", [&] {
        // Read through the widest type so every platform sees the same range:
        // an unsigned long is 32 bits on Windows.
        const unsigned long long value = std::stoull(text, &used, base);
        // 4294967295 passes and 4294967296 is refused. Text with a minus sign skips this check,
        // since stoull wraps it: "-1" comes back as 18446744073709551615.
        if (value > std::numeric_limits<std::uint32_t>::max() &&
            text.find('-') == std::string::npos) {
            // Caught by the wrapper around this lambda, so it reads the same as the library's own
            // range failure.
            throw std::out_of_range("stoul");
        }
        return value;
    });
}

double script_stod(const std::string& text, std::size_t& used) {
    return converted("stod", [&] { return std::stod(text, &used); });
}

float script_stof(const std::string& text, std::size_t& used) {
    return converted("stof", [&] { return std::stof(text, &used); });
}

}  // namespace tovik::play
