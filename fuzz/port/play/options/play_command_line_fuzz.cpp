// The play program's command line over any bytes: the arguments are the
// pieces between NUL bytes, each byte one character (0x01 and the two bytes
// after it one character past 0xFF, as Windows hands over). The parse takes
// the line, asks for the usage (--help) or refuses it with a message; the
// checks of the options that run before the disc is opened then pass or
// refuse with theirs. Nothing else may leave them.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_arguments.h"
#include "play_command_line.h"

namespace {

void must_be_a_message(const std::exception& e) {
    if (std::string_view(e.what()).empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> arguments = tovik::fuzz::fuzz_arguments(L"TovikBrenth", data, size);
    std::vector<wchar_t*> argv;
    for (std::wstring& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::optional<tovik::play::PlayOptions> options;
    try {
        options = tovik::play::parse_command_line(static_cast<int>(arguments.size()), argv.data(), out);
    } catch (const std::exception& e) {
        must_be_a_message(e);
        return 0;
    }
    if (!options) {
        if (out.str() != tovik::play::play_usage_text()) __builtin_trap();
        return 0;
    }
    try {
        tovik::play::check_card_replace(*options);
    } catch (const std::exception& e) {
        must_be_a_message(e);
    }
    try {
        tovik::play::check_options_second(*options);
        (void)tovik::play::ai_ready(*options);
    } catch (const std::exception& e) {
        must_be_a_message(e);
    }
    return 0;
}
