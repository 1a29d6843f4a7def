/*
 * Collects what one option parser makes of a list of arguments into a fresh PlayOptions.
 */
#include "option_table_runner.h"

#include <stdexcept>

namespace tovik::play::test {

PlayOptions run_option_table(OptionParser parser, std::vector<std::wstring> args) {
    // Takes index 0, which the loop below skips.
    args.insert(args.begin(), L"tovik_play");
    std::vector<wchar_t*> argv;
    // The pointers lead into the strings of args, so args must not change from here on.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    PlayOptions options;
    const int count = static_cast<int>(argv.size());
    for (int index = 1; index < count; ++index) {
        ArgumentCursor cursor{index, count, argv.data()};
        const std::wstring argument = argv[index];
        if (!parser(argument, cursor, options)) {
            throw std::runtime_error("not an option of this table");
        }
    }
    return options;
}

}  // namespace tovik::play::test
