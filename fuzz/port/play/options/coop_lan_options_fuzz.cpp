// The co-op and LAN options of the play program alone, over any bytes: the
// arguments are the pieces between NUL bytes (fuzz_arguments.h). The
// option parser takes each argument with the values after it, or leaves it
// to the others, or refuses it with a message; what it takes keeps the
// partner count at 1 to 3 and names only the four partner roles.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_arguments.h"
#include "play_options.h"
#include "play_value_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> arguments = tovik::fuzz::fuzz_arguments(L"TovikBrenth", data, size);
    std::vector<wchar_t*> argv;
    for (std::wstring& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    tovik::play::PlayOptions options;
    const int count = static_cast<int>(arguments.size());
    int index = 1;
    tovik::play::ArgumentCursor cursor{index, count, argv.data()};
    try {
        for (; index < count; ++index) {
            const int before = index;
            (void)tovik::play::parse_coop_lan_options(argv[index], cursor, options);
            if (index < before || index >= count) __builtin_trap();
        }
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    if (options.coop_partners && (*options.coop_partners < 1 || *options.coop_partners > 3)) __builtin_trap();
    for (const std::string& role : options.coop_roles)
        if (role != "tasks" && role != "cover" && role != "hold" && role != "follow") __builtin_trap();
    return 0;
}
