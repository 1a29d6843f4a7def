#include "play_command_line.h"

#include <new>
#include <stdexcept>
#include <string>

#include "play_argument_rules.h"

namespace tovik::play {
namespace {

std::optional<PlayOptions> parse_arguments(int argc, wchar_t** argv, std::ostream& out) {
    PlayOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::wstring argument = argv[index] ? argv[index] : L"";
        ArgumentCursor cursor{index, argc, argv};
        if (parse_play_options(argument, cursor, options)) {
            continue;
        }
        if (argument == L"--online-portmap-test") {
            parse_online_portmap_test(cursor, options);
            continue;
        }
        if (parse_coop_lan_options(argument, cursor, options) ||
            parse_level_content_option(argument, cursor, options) ||
            parse_game_service_option(argument, cursor, options) ||
            parse_run_option(argument, cursor, options) ||
            parse_frontend_option(argument, cursor, options)) {
            continue;
        }
        // The player's help is the launcher's (TovikBrenth --help); this is
        // the list of every option, for tests and diagnostics.
        if (argument == L"--help" || argument == L"--help-all") {
            out << play_usage_text();
            out.flush();
            return std::nullopt;
        }
        throw OptionRefusal("Unknown sandbox argument; use --help");
    }
    return options;
}

}  // namespace

std::optional<PlayOptions> parse_command_line(int argc, wchar_t** argv, std::ostream& out) {
    // Whatever an option's parser refuses (a bad number, a missing value) is
    // the command line's fault: it is refused as such, whichever unit said it.
    try {
        return parse_arguments(argc, argv, out);
    } catch (const OptionRefusal&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw OptionRefusal(error.what());
    }
}

}  // namespace tovik::play
