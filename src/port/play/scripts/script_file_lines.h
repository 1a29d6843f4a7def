#pragma once
// The line handling that the play script, the pilot file and the dt trace
// share: a file read whole as text lines, one trailing carriage return cut,
// empty lines and lines whose first character is "#" left out; and the
// library's number conversions with one error text on every platform.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovik::play {

// The lines that carry content; `cannot_read` is the error when the file
// cannot be opened.
std::vector<std::string> read_script_file_lines(const std::filesystem::path& path,
                                                const std::string& cannot_read);

// std::stoul / std::stod / std::stof with `base` (stoul), whose failures read
// "invalid stoul argument" / "stoul argument out of range" (and the same for
// stod and stof) wherever the standard library words them otherwise.
// `used` receives the count of characters converted.
unsigned long long script_stoul(const std::string& text, std::size_t& used, int base);
double script_stod(const std::string& text, std::size_t& used);
float script_stof(const std::string& text, std::size_t& used);

}  // namespace tovik::play
